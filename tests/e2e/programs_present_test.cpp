// Before any end-to-end test: the programs it runs must be there, or every test fails at once
// with what is missing instead of waiting for output that never comes.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace {

class ProgramsPresent : public testing::Environment {
public:
    void SetUp() override {
        for (const std::string& program : {std::string(QUARNELD_PATH), std::string(FOSMIRTE_PATH),
                                          std::string(DRIVER_DIR) + "/screen_driver",
                                          std::string(DRIVER_DIR) + "/key_driver"}) {
            ASSERT_EQ(access(program.c_str(), X_OK), 0) << "cannot start " << program << ": no such program (is it built?)";
        }
    }
};

const testing::Environment* const programs_present = testing::AddGlobalTestEnvironment(new ProgramsPresent);

}  // namespace
