#pragma once
// Particle definitions as read from the files under "particles/": a file is
// a numbered list of definitions, each given for single-player games and for
// network games, and a type identifier that names the file by number.

#include "core/types.h"
#include "framework/array.h"
#include "framework/kstring.h"
#include "math/vector.h"

// What a particle does when something happens to it: a level event, a
// particle file and a sound, each optional.
struct impactInfo_s {
    float params[8] = {};
    int32 eventID = -1;
    qelStr particle;
    int32 soundID = -1;
};

// The kinds of impact, the index of a definition's impact table.
enum impactKind_t : int32 {
    IMPACT_WATER_SURFACE = 1,
    IMPACT_BLOOD = 4,
    IMPACT_BLOOD_GREEN = 5,
    IMPACT_BLOOD_UNDERWATER = 6,
    IMPACT_LIFE_END = 10,
    IMPACT_EMIT = 11,
    IMPACT_LIFE_END_UNDERWATER = 12,
    IMPACT_EMIT_UNDERWATER = 13,
    NUM_IMPACT_KINDS = 14
};

struct particleInfo_s {
    uint8 bFadeout = 0, bRandomStartFrame = 0, bUserScale = 0, bAlignOnBottom = 0, bRetainVelocity = 0,
          bAddOffset = 0, bNoHitSource = 0, bActorInstance = 0, bTextureWrapMirrorWidth = 0,
          bTextureWrapMirrorHeight = 0, bIntersection = 0, bBounceOnlyOnce = 0, bScaleLerp = 0, bDrawOnBottom = 0,
          bDepthBuffer = 0, bUseSourceOrientation = 0, bForwardPropSwoosh = 0, bDestroyOnWaterSurface = 0,
          bProjectile = 0, bLensFlares = 0, bShadow = 0, bNoSpawnNear = 0, bNoSpawnFar = 0, bCreateDecal = 0,
          bNoDirection = 0, bBlood = 0, bImpactEffect = 0, bRestrictAim = 0, bNoWallSpawn = 0, bNoGroundSpawn = 0,
          bPolygonCollision = 0, bScreenAlignSwoosh = 0, bSpawnLight = 0, bStickToStaticMesh = 0,
          bStickToSkinnedMesh = 0, bNoForcedRestart = 0, bNetSpawned = 0, bNetLatched = 0, bNetLatencyComp = 0,
          bNoJointCollisionMP = 0, bPermanent = 0, bNoTriggerEvents = 0;
    // The owner takes no damage from its own particle; targets of a particle
    // with bNoPreDamage hear nothing before its hits.
    uint8 bNoSelfDamage = 0, bNoPreDamage = 0;

    int32 onCollideActor = 0, onCollideWall = 0, onCollideFloor = 0, animtype = 0, visibilityType = 0;
    // Resources are named here and found by whoever draws them.
    qelStr sprite, lensflares, trail, shader, staticmesh;
    qelVec3 translation{0, 0, 0}, translationRandom{0, 0, 0}, rotation{0, 0, 0}, rotationRandom{0, 0, 0},
        rotationInc{0, 0, 0}, rotationIncRandom{0, 0, 0}, scale{0, 0, 0}, scaleRandom{0, 0, 0}, scaleInc{0, 0, 0},
        scaleIncRandom{0, 0, 0};
    float shadowScale = 0, nearScale = 0, farScale = 0, extraScale = 0;
    qelVec3 direction{0, 0, 0}, directionRandom{0, 0, 0};
    qelVec2 amplitude{0, 0}, amplitudeRandom{0, 0}, frequency{0, 0}, frequencyRandom{0, 0}, phase{0, 0},
        phaseRandom{0, 0};
    int8 sineWaveFadeIn = 0;
    float gravity = 0, gravityRandom = 0, velocity = 0, velocityRandom = 0, bounceEnergy = 0, groundFriction = 0,
          airFriction = 0, waterFriction = 0, acceleration = 0, minmaxVelocity = 0;
    qelVec3 whiteColor1{0, 0, 0}, whiteColor2{0, 0, 0}, blackColor1{0, 0, 0}, blackColor2{0, 0, 0};
    float hueRandom = 0, saturationRandom = 0, brightnessRandom = 0;
    int32 frames = 0, framesRandom = 0;
    int8 probability = 0, visibility = 0;
    int32 instances = 0, instancesRandom = 0;
    int8 fadeInTime = 0, fadeOutTime = 0, animSpeed = 0, inBetweens = 0, maxDelay = 0, alignment = 0, alert = 0;
    float softness = 0, maxAngleChangePerFrame = 0;
    qelVec3 light_color{0, 0, 0};
    float light_falloff = 0, light_intensity = 0, light_scale = 0, light_minTime = 0;
    int32 spawnSound = 0, pickupType = 0;
    float stickDepth = 0;

    impactInfo_s impacts[NUM_IMPACT_KINDS];
    // Live particles of this definition; kept by the manager, never below 0.
    int32 aliveCount = 0;
    uint8 index = 0;
    // Frames of the sprite, counted from its definition when the file loads.
    int32 spriteFrames = 0;

    // The state a block starts from before its keys fill it.
    static particleInfo_s BlockDefaults(uint8 index);
};

struct prtFile_s {
    qelArray<particleInfo_s> particle{64};
    qelArray<particleInfo_s> netParticle{64};
    int32 typeID = -1;
    bool loaded = false;
    qelStr name;
};
