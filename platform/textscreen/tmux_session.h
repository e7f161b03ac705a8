// A program on a real terminal, for end-to-end tests of the text screens: a
// detached tmux session of a given size, on a private server, driven by
// sending keys and read by capturing the pane.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace pcad::testkit {

class TmuxSession {
  public:
    // True when a tmux is installed (tests skip without one).
    static bool available();

    // Starts `program args...` in `cwd` on a terminal of columns x lines with
    // TERM=tmux-256color and the given environment.
    TmuxSession(int columns, int lines, const std::string& program,
                const std::vector<std::string>& args, const std::string& cwd,
                const std::map<std::string, std::string>& env = {});
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    bool started() const { return started_; }
    // tmux key names ("Down", "Enter", "Escape", "Tab", "BSpace", "PPage").
    void sendKeys(const std::vector<std::string>& keys);
    // Literal text (UTF-8).
    void sendText(const std::string& utf8);
    // Gives the terminal a new size (the program gets SIGWINCH).
    bool resize(int columns, int lines);
    // The pane as UTF-8 lines; with escapes, with the colour sequences.
    std::string capture(bool withEscapes = false);
    // Captures until the pane contains `utf8` (true) or the time is up.
    bool waitFor(const std::string& utf8, int timeoutMs = 5000);
    // Waits for the program to end: its exit code, or -1 when it did not.
    int waitExit(int timeoutMs = 5000);

  private:
    bool tmux(const std::vector<std::string>& args);
    std::string socket_;
    std::string dir_;
    bool started_ = false;
};

}  // namespace pcad::testkit
