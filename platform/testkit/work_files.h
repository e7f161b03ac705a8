// Work files that no run can claim, for the tests of a writer's failure.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/files.h"
#include "platform/testkit/testkit.h"

namespace pcad::testkit {

// Puts a directory under the name of a work file and under every variant of
// it, so that no run can claim one.
inline void blockWorkFile(const ScratchDir& dir, std::string_view name) {
    for (unsigned n = 0; n < platform::kWorkFileNames; ++n) {
        std::filesystem::create_directories(dir.file(platform::workFileVariant(name, n)));
    }
}

}  // namespace pcad::testkit
