// Poses with job tasks on and off give the same render sets, tick by tick,
// for actors walking by root motion.

#include <cstring>

#include "skinned/skinnedTestSupport.h"

using namespace skinnedtest;

namespace {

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

}  // namespace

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
