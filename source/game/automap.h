#pragma once
// The automap of a level: the play loop owns one, ticks it and draws it
// into each local view. Its regions and zoom come with the automap; until
// then it is closed and draws nothing.

class qelRenderView;

class qelAutomap {
public:
    virtual ~qelAutomap() = default;

    virtual void Tick() {}
    virtual void Draw(qelRenderView& view) {}
};
