// A temporary folder with drives C: and D: mapped into it, for tests of the host machine on real
// files, and small helpers to make and read host files there.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/host/host_machine_run.h"
#include "platform/host/files/host_files_internal.h"
#include "platform/host/files/host_space_budget.h"
#include "support/process.h"

namespace host_test {

inline std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class HostDrives : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.path().empty()) << "no temporary folder";
        top_ = folder_.path();
        std::filesystem::create_directory(top_ / "c");
        std::filesystem::create_directory(top_ / "d");
        setenv("DOS_DRIVE_C", (top_ / "c").c_str(), 1);
        setenv("DOS_DRIVE_D", (top_ / "d").c_str(), 1);
        platform::host::file_tuning() = platform::host::FileTuning{};
        platform::host::reset_host_machine();
    }

    void TearDown() override {
        platform::host::reset_host_machine();
        platform::host::file_tuning() = platform::host::FileTuning{};
        unsetenv("DOS_DRIVE_C");
        unsetenv("DOS_DRIVE_D");
    }

    // A host path beneath the temporary folder: "c/batfiles" is in drive C's directory.
    [[nodiscard]] std::filesystem::path host(std::string_view relative) const { return top_ / relative; }

    void make_file(std::string_view relative, std::string_view content, mode_t mode = 0644) const {
        const std::filesystem::path path = host(relative);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        chmod(path.c_str(), mode);
    }

    void make_directory(std::string_view relative) const { std::filesystem::create_directories(host(relative)); }

    [[nodiscard]] std::string file_content(std::string_view relative) const {
        return test_support::read_whole_file(host(relative));
    }

    // Reads a whole file through DOS in calls of 512 bytes.
    static std::string read_through_dos(platform::Handle handle) {
        std::string content;
        std::uint8_t buffer[512];
        for (;;) {
            const platform::DosCountAnswer answer = platform::dos_read(handle, buffer);
            if (!answer.status.ok() || answer.count == 0) {
                return content;
            }
            content.append(reinterpret_cast<const char*>(buffer), answer.count);
        }
    }

    test_support::TemporaryDirectory folder_;
    std::filesystem::path top_;  // the temporary folder's path
};

}  // namespace host_test
