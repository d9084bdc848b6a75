// Builds asked for while the game starts (autoexec.cfg runs before the
// window, the renderer and the toolkit exist) wait, as their words, until it
// has started; outside a start-up they run at once.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/cvar.h"
#include "support/recordingSystem.h"
#include "support/scopedCvar.h"
#include "support/tempDir.h"
#include "tools/progress/heldBuilds.h"

namespace heldBuildsTest {

TEST(HeldBuilds, ABuildAskedForDuringTheStartRunsWithItsWordsOnceTheGameHasStarted) {
    TempDir base;
    ScopedCvar basePath(qf_basepath, base.Path().string().c_str());
    RecordingSystem system;
    HeldBuilds_HoldFromNow();
    Cmd_ExecuteString("buildvis \"my level.map\" 2; buildreject missing.map", 0);
    // The usage line of a wrong word count is not held.
    Cmd_ExecuteString("buildlightmap", 0);
    EXPECT_EQ(system.All(), "buildvis: held until the game has started\n"
                            "buildreject: held until the game has started\n"
                            "buildlightmap <file.map>\n");
    EXPECT_EQ(HeldBuilds_Count(), 2);

    system.Forget();
    HeldBuilds_InterfaceUp();
    EXPECT_EQ(HeldBuilds_Count(), 0);
    // The map name with its space reaches the build as one word.
    ASSERT_EQ(system.Warnings().size(), 1u) << system.All();
    EXPECT_EQ(system.Warnings()[0].rfind("buildvis: my level.map is refused: ", 0), 0u) << system.All();

    system.Forget();
    Cmd_ExecuteString("buildvis other.map", 0);
    ASSERT_EQ(system.Warnings().size(), 1u) << system.All();
    EXPECT_EQ(system.Warnings()[0].rfind("buildvis: other.map is refused: ", 0), 0u) << system.All();
}

}  // namespace heldBuildsTest