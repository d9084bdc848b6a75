// Poses with job tasks on and off give the same render sets, tick by tick,
// for actors walking by root motion.

#include <cstring>

#include "core/cmd.h"
#include "skinned/skinnedTestSupport.h"

using namespace skinnedtest;

namespace poseJobsTest {

void Append(std::string& bytes, const void* data, size_t size) {
    bytes.append(static_cast<const char*>(data), size);
}

// The render set's bytes: everything the renderer reads.
std::string Snapshot(const renderMeshPose_t& set) {
    std::string bytes;
    for (const qelMatrix& m : set.nodeMatrices) Append(bytes, m.m, sizeof(m.m));
    for (const nodeTransform_t& t : set.transforms) Append(bytes, &t, sizeof(t));
    for (const qelMatrix* m : {&set.model, &set.prevModel, &set.rotation}) Append(bytes, m->m, sizeof(m->m));
    Append(bytes, &set.bounds, sizeof(set.bounds));
    return bytes;
}

class PoseJobs : public SkinnedTest {
protected:
    // Fifty actors walking on their own lines; every actor's render set after every tick.
    std::vector<std::string> Walk(bool useTasks, int32 ticks) {
        StartJobs(useTasks);
        std::vector<qelActor*> actors;
        for (int32 i = 0; i < 50; i++) {
            qelActor* actor = MakeActor(m_mesh, m_anims, true, qelVec3(40.0f * i, 30.0f * (i % 7), 0));
            actor->yaw = 0.1f * static_cast<float>(i);
            Track(actor)->Set(1, 0.0f, ANF_LOOP | ANF_ROOTMOTION);
            actors.push_back(actor);
        }
        std::vector<std::string> sets;
        for (int32 tick = 0; tick < ticks; tick++) {
            GameTick();
            for (qelActor* actor : actors) sets.push_back(Snapshot(Render(actor)->RenderSet()));
        }
        JobTask_WaitAndFree();
        m_game->RemoveAllGameObjects();
        return sets;
    }

    std::string m_mesh;
    std::string m_anims;
};

TEST_F(PoseJobs, FiftyWalkingActorsGiveTheSameRenderSetsWithTasksOnAndOff) {
    m_mesh = WriteMesh(TwentyNodes(), "models/walker.skinnedmesh");
    m_anims = WriteAnims({MakeAnim({0, 10, 15, 20}), MakeAnim({1, 24, 24, 20})}, "anims/walker.anim");
    const std::vector<std::string> off = Walk(false, 100);
    const std::vector<std::string> on = Walk(true, 100);
    ASSERT_EQ(off.size(), 5000u);
    ASSERT_EQ(on.size(), off.size());
    int32 differing = 0, first = -1;
    for (size_t i = 0; i < off.size(); i++) {
        if (off[i] == on[i]) continue;
        differing++;
        if (first < 0) first = static_cast<int32>(i);
    }
    EXPECT_EQ(differing, 0) << "first at tick " << (first / 50 + 1) << ", actor " << first % 50;
    // They walked: the last sets are not the first.
    EXPECT_NE(off.front(), off.back());
}

// A console command that changes every actor the way commands and scripts
// do: place, turn, hide, restart animations, change node overrides.
void TurnFigures_f() {
    qActorIterator it;
    int32 i = 0;
    while (qelActor* actor = it.GetNext()) {
        actor->yaw += 0.05f;
        actor->vOrigin.x += 1.0f;
        actor->Flags ^= (i++ % 5 == 0) ? AF_HIDDEN : 0;
        auto* track = static_cast<qelAnimTrackComponent*>(actor->m_pAnimTrackComponent);
        if (track && i % 3 == 0) track->Blend(i % 2, 0.0f, 4.0f, ANF_LOOP | ANF_ROOTMOTION);
        auto* render = static_cast<qelRenderMeshComponent*>(actor->m_pRenderMeshComponent);
        if (render) {
            render->SetScale(i % 20, qelVec3(1.1f, 1.1f, 1.1f));
            render->Flags() ^= RMCF_HEADTRACK | RMCF_WAGGLE;
            render->HeadTrackPos() = actor->vOrigin + qelVec3(10, 20, 0);
        }
    }
}
qelCommand s_turnFigures("test_turnfigures", TurnFigures_f);

// The session waits for the tasks before a frame's commands: under the
// thread sanitizer no command races the workers.
TEST_F(PoseJobs, ConsoleCommandsChangeActorsBetweenTicks) {
    m_mesh = WriteMesh(TwentyNodes(), "models/walker.skinnedmesh");
    m_anims = WriteAnims({MakeAnim({0, 10, 15, 20}), MakeAnim({1, 24, 24, 20})}, "anims/walker.anim");
    StartJobs(true);
    for (int32 i = 0; i < 30; i++) {
        qelActor* actor = MakeActor(m_mesh, m_anims, true, qelVec3(40.0f * i, 0, 0));
        Track(actor)->Set(1, 0.0f, ANF_LOOP | ANF_ROOTMOTION);
    }
    for (int32 tick = 0; tick < 60; tick++) {
        GameTick();
        // The command hides every fifth actor, and shows it again the next time.
        EXPECT_EQ(JobTask_NumPending(), tick % 2 == 0 ? 30 : 24) << "a task for each visible owner";
        JobTask_WaitAndFree();  // what the session's frame does first
        Cmd_ExecuteString("test_turnfigures", 0);
    }
}

// A network host runs a puppet's tick once for each command its player sent,
// so an owner may tick more than once in a game tick: it still queues one
// pose job, as two would pose the same component on two job threads at once.
TEST_F(PoseJobs, AnOwnerTickedTwiceInAGameTickQueuesOnePoseJob) {
    m_mesh = WriteMesh(TwentyNodes(), "models/walker.skinnedmesh");
    m_anims = WriteAnims({MakeAnim({0, 10, 15, 20}), MakeAnim({1, 24, 24, 20})}, "anims/walker.anim");
    StartJobs(true);
    std::vector<qelActor*> actors;
    for (int32 i = 0; i < 20; i++) {
        qelActor* actor = MakeActor(m_mesh, m_anims, true, qelVec3(40.0f * i, 0, 0));
        Track(actor)->Set(1, 0.0f, ANF_LOOP | ANF_ROOTMOTION);
        actors.push_back(actor);
    }
    for (int32 tick = 0; tick < 10; tick++) {
        JobTask_WaitAndFree();
        m_game->TickGameObjects();
        for (qelActor* actor : actors) actor->Tick();
        EXPECT_EQ(JobTask_NumPending(), 20) << "tick " << tick;
        JobTask_Submit();
    }
    JobTask_WaitAndFree();
    // The one job posed each owner where its second tick left it.
    for (qelActor* actor : actors) {
        const qelVec3 placed = Render(actor)->ComputeSet().model.GetTranslation();
        EXPECT_EQ(placed, actor->vOrigin);
    }
}

// Tasks queued but never submitted are let go when the job system shuts
// down: after a restart the owner, the only one queueing, poses again.
TEST_F(PoseJobs, AnOwnerPosesAgainAfterItsQueuedJobWasLetGoAtAShutdown) {
    m_mesh = WriteMesh(TwentyNodes(), "models/walker.skinnedmesh");
    m_anims = WriteAnims({MakeAnim({0, 10, 15, 20}), MakeAnim({1, 24, 24, 20})}, "anims/walker.anim");
    StartJobs(true);
    qelActor* actor = MakeActor(m_mesh, m_anims, true, qelVec3(0, 0, 0));
    Track(actor)->Set(1, 0.0f, ANF_LOOP | ANF_ROOTMOTION);
    m_game->TickGameObjects();
    ASSERT_EQ(JobTask_NumPending(), 1);
    StartJobs(true);  // shuts the job system down with the task unsubmitted
    ASSERT_EQ(JobTask_NumPending(), 0);
    actor->vOrigin = qelVec3(100, 200, 0);
    m_game->TickGameObjects();
    EXPECT_EQ(JobTask_NumPending(), 1);
    JobTask_Submit();
    JobTask_WaitAndFree();
    EXPECT_EQ(Render(actor)->ComputeSet().model.GetTranslation(), actor->vOrigin);
}

}  // namespace poseJobsTest
