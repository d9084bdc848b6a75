#pragma once
// A trail of records that tests read back: what an event or a stand-in did,
// kept in order. It keeps nothing until a test switches it on, so a game
// that never does is not slowed by a list that only grows.

#include "framework/array.h"

template <typename T>
class qelRecordTrail {
public:
    void Add(const T& record) {
        if (m_recording) m_records.Push(record);
    }
    // Switching it off also frees what it kept.
    void SetRecording(bool on) {
        m_recording = on;
        if (!on) m_records.Empty();
    }
    bool IsRecording() const { return m_recording; }
    qelArray<T>& Records() { return m_records; }

private:
    qelArray<T> m_records;
    bool m_recording = false;
};
