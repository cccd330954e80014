// The back-end chooser over a table of three made-up back ends, one of which
// never starts: the list's syntax, the order of starting, the message when
// none starts, the default list.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/backend/backend_choice.h"

namespace zb {

namespace {
const char* const kNames[] = {"alpha", "broken", "gamma"};
constexpr const char* kVariable = "ZB_TEST_BACKEND";

// Records the back ends the chooser tried; "broken" refuses, with a reason unless told to give none.
struct Starts {
    std::vector<std::string> tried;
    bool silentRefusal = false;
};

bool StartTestBackend(void* context, int index, char* reason, size_t reasonSize) {
    auto* starts = static_cast<Starts*>(context);
    starts->tried.push_back(kNames[index]);
    if (index != 1) return true;
    if (!starts->silentRefusal) snprintf(reason, reasonSize, "broken has no device");
    return false;
}

BackendChoice Choose(const char* value, Starts* starts, const char* defaultList = nullptr) {
    if (value)
        setenv(kVariable, value, 1);
    else
        unsetenv(kVariable);
    BackendChoice choice = ChooseBackend({"test", kVariable, defaultList}, kNames, 3, StartTestBackend, starts);
    unsetenv(kVariable);
    return choice;
}
}  // namespace

TEST(BackendChoice, TheFirstListedBackEndThatStartsIsChosen) {
    struct Case {
        const char* value;  // the variable, null: unset
        const char* defaultList;
        int chosen;
        std::vector<std::string> tried;
        const char* reason;  // why the ones before it did not start
    };
    const Case cases[] = {
        {nullptr, nullptr, 0, {"alpha"}, ""},
        {"", nullptr, 0, {"alpha"}, ""},
        {nullptr, "broken,gamma", 2, {"broken", "gamma"}, "broken has no device"},
        {"gamma", "broken", 2, {"gamma"}, ""},
        {"GAMMA", nullptr, 2, {"gamma"}, ""},
        {"Gamma,alpha", nullptr, 2, {"gamma"}, ""},
        {"broken,alpha", nullptr, 0, {"broken", "alpha"}, "broken has no device"},
        {"delta,gam,gamma", nullptr, 2, {"gamma"}, "unknown test back end \"delta\"; unknown test back end \"gam\""},
        {",, alpha ", nullptr, 0, {"alpha"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        Starts starts;
        BackendChoice choice = Choose(c.value, &starts, c.defaultList);
        EXPECT_EQ(choice.index, c.chosen);
        EXPECT_EQ(starts.tried, c.tried);
        EXPECT_STREQ(choice.reason, c.reason);
    }
}

TEST(BackendChoice, WhenNoneStartsTheMessageSaysWhyForEachAndWhatIsKnown) {
    struct Case {
        const char* value;
        bool silentRefusal;
        const char* message;
    };
    const Case cases[] = {
        {"delta,broken", false,
         "unknown test back end \"delta\"; broken has no device "
         "(ZB_TEST_BACKEND=\"delta,broken\"; back ends: alpha, broken, gamma)"},
        {"BROKEN", true,
         "the broken test back end did not start (ZB_TEST_BACKEND=\"BROKEN\"; back ends: alpha, broken, gamma)"},
        {",", false, "no test back end named (ZB_TEST_BACKEND=\",\"; back ends: alpha, broken, gamma)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Starts starts;
        starts.silentRefusal = c.silentRefusal;
        BackendChoice choice = Choose(c.value, &starts);
        EXPECT_EQ(choice.index, -1);
        EXPECT_STREQ(choice.reason, c.message);
    }
}

// A table whose back ends need no start: the first listed name that the table knows.
TEST(BackendChoice, WithoutAStartTheFirstKnownNameWins) {
    const char* const names[] = {"software", "other"};
    setenv(kVariable, "vulkan,OTHER,software", 1);
    BackendChoice choice = ChooseBackend({"test", kVariable, nullptr}, names, 2, nullptr, nullptr);
    unsetenv(kVariable);
    EXPECT_EQ(choice.index, 1);
    EXPECT_STREQ(choice.reason, "unknown test back end \"vulkan\"");
}

}  // namespace zb
