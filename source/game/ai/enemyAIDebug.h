#pragma once
// The enemy AI's developer view: one selected enemy ("debugai" picks the one
// under local player 0's aim) shows a four-page text overlay
// ("debugainextpage" turns it) and lines to its targets; in the editor every
// selected enemy shows its radii. The drawing goes through an interface so
// that it can be recorded.

#include "core/types.h"
#include "math/vector.h"

class qelActor;
class qelEnemyAIComponent;

class qelAIDebugDraw {
public:
    virtual ~qelAIDebugDraw() = default;
    virtual void Line(const qelVec3& start, const qelVec3& end, float width, const qelColor4b& color) = 0;
    // A flat circle about z.
    virtual void Circle(const qelVec3& center, float radius, const qelColor4b& color) = 0;
    // Text placed in the world.
    virtual void Label(const qelVec3& position, const char* text, const qelColor4b& color) = 0;
    // One line of the overlay: a title and its value.
    virtual void Text(const char* title, const char* value) = 0;
    // The gap of a blank line.
    virtual void Skip() = 0;
};

// The renderer's debug drawing; tests swap in a recorder.
extern qelAIDebugDraw* g_pAIDebugDraw;

namespace qelEnemyAIDebug {

constexpr int32 PAGE_COUNT = 4;

qelActor* Selection();
int32 Page();
void Select(qelActor* actor);
// "debugai" and "debugainextpage".
void Cmd_DebugAI();
void Cmd_DebugAINextPage();
// The selected enemy's debug drawing, for the play loop's views.
void DrawSelected(void* drawContext);

// The overlay's name of an action (empty for one without a name).
const char* ActionName(int32 action);

}  // namespace qelEnemyAIDebug
