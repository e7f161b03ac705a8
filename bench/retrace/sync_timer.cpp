// Preloaded into retrace by pass_speed.sh to see what the disk costs: each
// fsync and rename of the run is timed and "fsync SECONDS" / "rename SECONDS"
// appended to the file named by RETRACE_BENCH_TIMES. With
// RETRACE_BENCH_SKIP_FSYNC=1 an fsync returns at once without flushing, for
// the time of the same run without it (a measurement only: the data is then
// not safe on the disk).
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void record(const char* what, double seconds) {
    const char* path = std::getenv("RETRACE_BENCH_TIMES");
    if (path == nullptr) {
        return;
    }
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%s %.6f\n", what, seconds);
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd >= 0) {
        if (n > 0 && ::write(fd, line, static_cast<std::size_t>(n)) < 0) {
            // nothing to do: the figure is missing from the report
        }
        ::close(fd);
    }
}

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
    static const auto real = next<int (*)(int)>("fsync");
    const char* skip = std::getenv("RETRACE_BENCH_SKIP_FSYNC");
    if (skip != nullptr && skip[0] == '1') {
        record("fsync", 0.0);
        return 0;
    }
    const double start = now();
    const int r = real(fd);
    const int saved = errno;
    record("fsync", now() - start);
    errno = saved;
    return r;
}

extern "C" int rename(const char* from, const char* to) {
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    const double start = now();
    const int r = real(from, to);
    const int saved = errno;
    record("rename", now() - start);
    errno = saved;
    return r;
}
