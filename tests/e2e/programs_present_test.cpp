// Before any end-to-end test: the programs it runs must be there, or every test fails at once
// with what is missing instead of waiting for output that never comes.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class ProgramsPresent : public testing::Environment {
public:
    void SetUp() override {
        for (const std::string& program :
             {std::string(QUARNELD_PATH), std::string(FOSMIRTE_PATH), std::string(DRIVER_DIR) + "/screen_driver",
              std::string(DRIVER_DIR) + "/key_driver"}) {
            // Not a fatal assertion: GoogleTest would skip the tests after it, and CTest count them
            // as skipped rather than failed.
            if (access(program.c_str(), X_OK) != 0) {
                std::fprintf(stderr, "cannot start %s: no such program (is it built?)\n", program.c_str());
                std::exit(1);
            }
        }
    }
};

const testing::Environment* const programs_present = testing::AddGlobalTestEnvironment(new ProgramsPresent);

}  // namespace
