#pragma once
// The animation block the file tests write and read: two nodes over two
// frames, node 0 moving and turning, node 1 constant, one action.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "animation/animBytes.h"
#include "game/animation/animManager.h"
#include "support/tempDir.h"

template <typename T>
inline void Fill(qelArray<T>& array, uint32 count) {
    for (uint32 i = 0; i < count; i++) array.PushNew();
}

inline animKey_s Key(qelVec3 t, qelQuat r) {
    animKey_s key;
    key.translation = t;
    key.rotation = r;
    return key;
}

// Two nodes over two frames: node 0 moves and turns, node 1 stays put; one
// action on frame 1.
inline animBlock_s TwoNodeBlock() {
    animBlock_s block;
    anim_s& anim = *block.anims.PushNew();
    anim.id = 4;
    anim.numNodes = 2;
    anim.numFrames = 2;
    anim.frameRate = 30.0f;
    anim.loopKeyScale = 0.5f;
    anim.blendIn = 2.0f;
    anim.blendStartSlope = 1.0f;
    anim.blendEndSlope = -1.0f;
    Fill(anim.frames, 2);
    const qelQuat turned(0.0f, 0.0f, std::sin(0.25f), std::cos(0.25f));
    anim.frames[0].Push(Key({0, 0, 0}, {0, 0, 0, 1}));
    anim.frames[0].Push(Key({1, 2, 0}, turned));
    anim.frames[1].Push(Key({0, 0, 3}, {0, 0, 0, 1}));
    anim.frames[1].Push(Key({0, 0, 3}, {0, 0, 0, 1}));
    anim.yaw.Push(0.0f);
    anim.yaw.Push(0.1f);
    animAction_s& action = *anim.actions.PushNew();
    action = animAction_s();
    action.frame = 1;
    action.type = 11;
    action.unused = 7;
    action.vector = qelVec3(1, 2, 3);
    for (int i = 0; i < 8; i++) action.args[i] = static_cast<float>(i + 1);
    return block;
}

inline std::vector<uint8_t> Written(const animBlock_s& block) {
    TempDir dir;
    EXPECT_TRUE(qelAnimManager::WriteAnimFile(&block, dir.File("a.anim").c_str()));
    return ReadBytes(dir.File("a.anim"));
}

inline bool Parse(const std::vector<uint8_t>& bytes, animBlock_s& block, std::string* why = nullptr) {
    qelStr error;
    const bool ok = qelAnimManager::ParseAnimFile(&block, bytes.data(), bytes.size(), error);
    if (why) *why = error.c_str();
    return ok;
}
