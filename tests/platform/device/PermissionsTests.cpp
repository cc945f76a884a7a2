/*
 * Follows a permission request from the call to its answer. The profile decides what the answer
 * will be and when, the scheduler delivers it, and only then do the permission state and the
 * recorded callbacks change. Each test fills in the profile before constructing Permissions and
 * moves time forward by hand, so the moments before and after an answer can both be checked.
 */
#include <gtest/gtest.h>

#include "DeviceTestSupport.h"
#include "platform/device/Permissions.h"
#include "platform/engine/Errors.h"

namespace device {
namespace {

const std::string camera = "android.permission.CAMERA";

struct Answers {
    std::vector<std::string> Granted;
    std::vector<std::string> Denied;
    // The callbacks hold a pointer to this object, so it must outlive any request that is still
    // waiting for its answer.
    PermissionCallbacks Callbacks() {
        return {[this](const std::string& p) { Granted.push_back(p); }, [this](const std::string& p) { Denied.push_back(p); }};
    }
};

// Tests create Permissions as a local variable, so it is destroyed before the scheduler and the
// answers held here.
class PermissionsTest : public ::testing::Test {
protected:
    DeviceProfile profile;
    testing::ManualScheduler scheduler;
    Answers answers;
};

TEST_F(PermissionsTest, ImmediateAnswersArriveThroughTheScheduler) {
    profile.Permissions[camera].Answer = PermissionAnswer::Granted;
    profile.Permissions["android.permission.RECORD_AUDIO"].Answer = PermissionAnswer::Denied;
    Permissions permissions(profile, scheduler.Function());

    permissions.RequestUserPermission(camera, answers.Callbacks());
    permissions.RequestUserPermission("android.permission.RECORD_AUDIO", answers.Callbacks());
    EXPECT_TRUE(answers.Granted.empty()); // never answered inside the call
    // The state must not run ahead of the callback: until the scheduler runs, the permission is
    // still missing although a grant has been decided.
    EXPECT_FALSE(permissions.HasUserAuthorizedPermission(camera));

    scheduler.Advance(0);
    EXPECT_EQ(answers.Granted, std::vector<std::string>{camera});
    EXPECT_EQ(answers.Denied, std::vector<std::string>{"android.permission.RECORD_AUDIO"});
    EXPECT_TRUE(permissions.HasUserAuthorizedPermission(camera));
    EXPECT_FALSE(permissions.HasUserAuthorizedPermission("android.permission.RECORD_AUDIO"));
}

TEST_F(PermissionsTest, LaterAnswersArriveAfterTheProfileDelay) {
    // The values are, in order, the initial grant, the answer, the delay in seconds and the answer
    // given after that delay.
    profile.Permissions[camera] = {false, PermissionAnswer::Later, 1.5, PermissionAnswer::Granted};
    profile.Permissions["android.permission.RECORD_AUDIO"] = {false, PermissionAnswer::Later, 3, PermissionAnswer::Denied};
    Permissions permissions(profile, scheduler.Function());
    permissions.RequestUserPermission(camera, answers.Callbacks());
    permissions.RequestUserPermission("android.permission.RECORD_AUDIO", answers.Callbacks());

    scheduler.Advance(1.4);
    EXPECT_TRUE(answers.Granted.empty());
    EXPECT_FALSE(permissions.HasUserAuthorizedPermission(camera));
    // The clock goes from 1.4 to 1.5, just enough for the camera; the microphone's denial is due
    // at 3 and arrives with the next step of 1.5.
    scheduler.Advance(0.1);
    EXPECT_EQ(answers.Granted, std::vector<std::string>{camera});
    EXPECT_TRUE(permissions.HasUserAuthorizedPermission(camera));
    EXPECT_TRUE(answers.Denied.empty());
    scheduler.Advance(1.5);
    EXPECT_EQ(answers.Denied, std::vector<std::string>{"android.permission.RECORD_AUDIO"});
}

TEST_F(PermissionsTest, AGrantLastsForTheRunWhateverTheAnswersBecome) {
    profile.Permissions["android.permission.WRITE_EXTERNAL_STORAGE"].Granted = true;
    profile.Permissions[camera].Answer = PermissionAnswer::Denied;
    Permissions permissions(profile, scheduler.Function());
    EXPECT_TRUE(permissions.HasUserAuthorizedPermission("android.permission.WRITE_EXTERNAL_STORAGE"));

    permissions.RequestUserPermission(camera, answers.Callbacks());
    scheduler.Advance(0);
    EXPECT_EQ(answers.Denied.size(), 1u);

    // The earlier denial isn't final: a new request uses the answer in force now.
    permissions.SetAnswer(camera, PermissionAnswer::Granted); // the user changes their mind
    permissions.RequestUserPermission(camera, answers.Callbacks());
    scheduler.Advance(0);
    EXPECT_EQ(answers.Granted, std::vector<std::string>{camera});

    // With the permission already granted, a request reports a grant again and ignores the new
    // answer. Of the three requests, one ends denied and two granted.
    permissions.SetAnswer(camera, PermissionAnswer::Denied);
    permissions.RequestUserPermission(camera, answers.Callbacks());
    scheduler.Advance(0);
    EXPECT_TRUE(permissions.HasUserAuthorizedPermission(camera));
    EXPECT_EQ(answers.Granted.size(), 2u);
    EXPECT_EQ(answers.Denied.size(), 1u);
}

TEST_F(PermissionsTest, UnlistedPermissionsAreDenied) {
    Permissions permissions(profile, scheduler.Function());
    EXPECT_FALSE(permissions.HasUserAuthorizedPermission("android.permission.BLUETOOTH"));
    permissions.RequestUserPermission("android.permission.BLUETOOTH", answers.Callbacks());
    // An answer must also be deliverable when the caller passed no functions to call.
    permissions.RequestUserPermission("android.permission.BLUETOOTH"); // no callbacks at all
    scheduler.Advance(0);
    EXPECT_EQ(answers.Denied, std::vector<std::string>{"android.permission.BLUETOOTH"});
}

TEST_F(PermissionsTest, AnswersDueAfterDestructionAreDropped) {
    profile.Permissions[camera] = {false, PermissionAnswer::Later, 2, PermissionAnswer::Granted};
    {
        Permissions permissions(profile, scheduler.Function());
        permissions.RequestUserPermission(camera, answers.Callbacks());
    }
    // The scheduler still holds the call after the object is gone. Running it must not touch the
    // destroyed object or report a grant; the empty queue shows that it did run.
    scheduler.Advance(5);
    EXPECT_TRUE(answers.Granted.empty());
    EXPECT_EQ(scheduler.Pending(), 0u);
}

TEST_F(PermissionsTest, Preconditions) {
    EXPECT_THROW(Permissions(profile, nullptr), engine::PreconditionError);
    Permissions permissions(profile, scheduler.Function());
    // "Later" can't be its own delayed answer, because the request would then never be settled.
    // The profile parser refuses the same combination, and negative delays too.
    EXPECT_THROW(permissions.SetAnswer(camera, PermissionAnswer::Later, 1, PermissionAnswer::Later),
                 engine::PreconditionError);
    EXPECT_THROW(permissions.SetAnswer(camera, PermissionAnswer::Later, -1), engine::PreconditionError);
}

} // namespace
} // namespace device
