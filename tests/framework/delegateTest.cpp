// Named events: binding order, bindings made while firing, names, the three
// firing forms, handlers whose objects are gone, and runaway nesting.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "framework/delegate.h"
#include "support/recordingSystem.h"

namespace delegateTest {

// Appends one entry per call to a log shared between listeners. Each handler form leaves its own
// mark (nothing, "=", "@" or "#"), so the text shows which form ran, for whom and in what order.
// The log is borrowed and must outlive the calls.
class Listener : public qelBindable {
public:
    Listener(std::vector<std::string>* log, const char* label) : m_log(log), m_label(label) {}

    void OnEvent() { m_log->push_back(m_label); }
    // std::to_string prints six decimals, so 1.5 is logged as "a=1.500000".
    void OnFloat(float value) { m_log->push_back(m_label + "=" + std::to_string(value)); }
    // Reads the pointer as a zero-terminated string, so a call that reaches this handler must not
    // pass null.
    void OnPointer(void* pointer) { m_log->push_back(m_label + "@" + static_cast<const char*>(pointer)); }
    void OnPointerInt(void* pointer, int32 value) { m_log->push_back(m_label + "#" + std::to_string(value)); }

    std::vector<std::string>* m_log;
    std::string m_label;
};

TEST(Delegates, HandlersFireInBindingOrderOnce) {
    std::vector<std::string> log;
    Listener a(&log, "a"), b(&log, "b"), c(&log, "c");
    qelDelegateMap table;
    table.Add(qelMakeDelegate("OnDeath", &a, &Listener::OnEvent));
    table.Add(qelMakeDelegate("OnDeath", &b, &Listener::OnEvent));
    table.Add(qelMakeDelegate("OnDeath", &c, &Listener::OnEvent));
    // Binds the same object under a second name: firing "OnDeath" must log "a" once, not twice.
    table.Add(qelMakeDelegate("OnTrigger", &a, &Listener::OnEvent));
    table.Invoke("OnDeath");
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
    // Chains are counted per name, not per handler: four bindings under two names give 2.
    EXPECT_EQ(table.ChainCount(), 2u);
}

TEST(Delegates, TheThreeFiringFormsPassTheirArguments) {
    std::vector<std::string> log;
    Listener a(&log, "a");
    qelDelegateMap table;
    table.Add(qelMakeDelegate("OnLandedGround", &a, &Listener::OnFloat));
    table.Add(qelMakeDelegate("OnTouch", &a, &Listener::OnPointer));
    table.Add(qelMakeDelegate("OnWaterEnter", &a, &Listener::OnEvent));
    // A writable array, because a string literal does not convert to void*.
    char other[] = "other";
    table.InvokeFloat("OnLandedGround", 1.5f);
    table.InvokePointer("OnTouch", other);
    table.Invoke("OnWaterEnter");
    EXPECT_EQ(log, (std::vector<std::string>{"a=1.500000", "a@other", "a"}));
    // The fourth kind is reached through the delegate itself.
    auto delegate = qelMakeDelegate("X", &a, &Listener::OnPointerInt);
    delegate->InvokePointerInt(other, 7);
    EXPECT_EQ(log.back(), "a#7");
}

// Binds a further listener to the event from inside that event's handler. The flag limits this to
// the first call; without it each firing would add another "late" entry.
class Rebinder : public qelBindable {
public:
    Rebinder(qelDelegateMap* table, Listener* late) : m_table(table), m_late(late) {}
    void OnEvent() {
        if (m_bound) return;
        m_bound = true;
        m_table->Add(qelMakeDelegate("OnTrigger", m_late, &Listener::OnEvent));
    }
    qelDelegateMap* m_table;
    Listener* m_late;
    bool m_bound = false;
};

TEST(Delegates, ABindingMadeWhileFiringIsReachedInTheSameWalk) {
    std::vector<std::string> log;
    Listener first(&log, "first"), late(&log, "late");
    qelDelegateMap table;
    Rebinder rebinder(&table, &late);
    table.Add(qelMakeDelegate("OnTrigger", &first, &Listener::OnEvent));
    table.Add(qelMakeDelegate("OnTrigger", &rebinder, &Rebinder::OnEvent));
    // The new binding is appended behind the handler that is running, so the walk still comes to
    // it and "late" is logged in this same firing.
    table.Invoke("OnTrigger");
    EXPECT_EQ(log, (std::vector<std::string>{"first", "late"}));
    log.clear();
    // The rebinder adds nothing now, so the log has one "late" again.
    table.Invoke("OnTrigger");
    EXPECT_EQ(log, (std::vector<std::string>{"first", "late"}));
}

TEST(Delegates, NamesAreExactAndFiringCreatesNothing) {
    std::vector<std::string> log;
    Listener a(&log, "a");
    qelDelegateMap table;
    // Firing a name without bindings, in each of the three forms, must not leave an empty chain
    // behind.
    table.Invoke("OnTrigger");
    table.InvokePointer("OnTrigger", nullptr);
    table.InvokeFloat("OnTrigger", 1.0f);
    EXPECT_EQ(table.ChainCount(), 0u);
    EXPECT_EQ(table.Find("OnTrigger"), nullptr);
    table.Add(qelMakeDelegate("OnDeath", &a, &Listener::OnEvent));
    // A difference in case or a trailing space makes another name, so none of these reach the
    // handler.
    table.Invoke("ondeath");
    table.Invoke("ONDEATH");
    table.Invoke("OnDeath ");
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(table.ChainCount(), 1u);
}

TEST(Delegates, AHandlerWhoseObjectIsGoneIsPassedOver) {
    std::vector<std::string> log;
    Listener kept(&log, "kept");
    qelDelegateMap table;
    // Allocated on the heap so that it can be destroyed while the table still holds its delegates.
    auto* gone = new Listener(&log, "gone");
    table.Add(qelMakeDelegate("OnDeath", gone, &Listener::OnEvent));
    table.Add(qelMakeDelegate("OnDeath", &kept, &Listener::OnEvent));
    table.Add(qelMakeDelegate("OnTouch", gone, &Listener::OnPointer));
    delete gone;
    // The dead object's binding comes first in the chain, so the walk has to step past it to reach
    // "kept".
    table.Invoke("OnDeath");
    // The null would be read as a string if the handler ran, so this also relies on the dead
    // binding being skipped.
    table.InvokePointer("OnTouch", nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"kept"}));

    // Revoking cuts the old bindings only.
    Listener revoked(&log, "revoked");
    table.Add(qelMakeDelegate("OnTrigger", &revoked, &Listener::OnEvent));
    // The object stays alive and can be bound again. One log entry, not two, shows that the
    // earlier binding is cut and the later one works.
    revoked.RevokeBindings();
    table.Add(qelMakeDelegate("OnTrigger", &revoked, &Listener::OnEvent));
    log.clear();
    table.Invoke("OnTrigger");
    EXPECT_EQ(log, (std::vector<std::string>{"revoked"}));
}

// Fires an event on a table from its handler: the same one (recursion) or
// the next of a chain.
class Echo : public qelBindable {
public:
    explicit Echo(qelDelegateMap* table) : m_table(table) {}
    void OnEvent() {
        // Counted before the nested firing, so a call is included even when the firing it makes is
        // refused.
        m_calls++;
        if (m_table) m_table->Invoke("OnTrigger");
    }
    qelDelegateMap* m_table;
    int32 m_calls = 0;
};

TEST(Delegates, AnEventReenteredOnItsOwnTableIsRefused) {
    qelDelegateMap table;
    Echo echo(&table);
    table.Add(qelMakeDelegate("OnTrigger", &echo, &Echo::OnEvent));
    RecordingSystem messages;
    table.Invoke("OnTrigger");
    // The handler's own Invoke on the same table is turned away, so it runs once and one warning
    // is recorded.
    EXPECT_EQ(echo.m_calls, 1);
    ASSERT_EQ(messages.Warnings().size(), 1u);
    EXPECT_EQ(messages.Warnings()[0], "qelDelegateMap: \"OnTrigger\" not fired: it is already firing on this table\n");
    EXPECT_EQ(qelDelegateMap::FiringDepth(), 0);
    // Refusal is about nesting, not about count: the next firing runs again.
    table.Invoke("OnTrigger");
    EXPECT_EQ(echo.m_calls, 2);
}

// Tables[i]'s handler fires tables[i + 1]; the last fires `last`.
struct EchoChain {
    // With length 3, echo 0 fires table 1, echo 1 fires table 2 and echo 2 fires `last`, where
    // null ends the chain. The tables are sized once and a deque does not move its elements when
    // it grows at the end, so the pointers held by echoes and delegates stay valid.
    explicit EchoChain(int32 length, qelDelegateMap* last = nullptr) : tables(static_cast<size_t>(length)) {
        for (int32 i = 0; i < length; i++) {
            echoes.emplace_back(i + 1 < length ? &tables[static_cast<size_t>(i) + 1] : last);
        }
        for (int32 i = 0; i < length; i++) {
            tables[static_cast<size_t>(i)].Add(
                qelMakeDelegate("OnTrigger", &echoes[static_cast<size_t>(i)], &Echo::OnEvent));
        }
    }
    int32 Calls() const {
        int32 calls = 0;
        for (const Echo& echo : echoes) calls += echo.m_calls;
        return calls;
    }
    std::vector<qelDelegateMap> tables;
    std::deque<Echo> echoes;
};

TEST(Delegates, ALongChainOfTablesFiresToItsEnd) {
    RecordingSystem messages;
    EchoChain chain(500);
    chain.tables[0].Invoke("OnTrigger");
    EXPECT_EQ(chain.Calls(), 500);
    EXPECT_TRUE(messages.Warnings().empty());

    // A ring: the last table fires the first again, which is refused there.
    EchoChain ring(3);
    ring.echoes[2].m_table = &ring.tables[0];
    // Starting at table 1, the handlers fire table 2, then table 0, then table 1 again, which is
    // still firing. That gives three calls and one refusal.
    ring.tables[1].Invoke("OnTrigger");
    EXPECT_EQ(ring.Calls(), 3);
    ASSERT_EQ(messages.Warnings().size(), 1u);
    EXPECT_NE(messages.Warnings()[0].find("already firing"), std::string::npos);
}

TEST(Delegates, NestingBeyondTheDepthCapIsRefused) {
    // Fresh tables all the way down (objects spawned by the handlers, say)
    // never re-enter one: the cap keeps them off the end of the stack.
    RecordingSystem messages;
    // The handler at the cap makes the refused call, so the last five tables are never reached and
    // there is a single warning.
    EchoChain chain(qelDelegateMap::MAX_FIRING_DEPTH + 5);
    chain.tables[0].Invoke("OnTrigger");
    EXPECT_EQ(chain.Calls(), qelDelegateMap::MAX_FIRING_DEPTH);
    ASSERT_EQ(messages.Warnings().size(), 1u);
    EXPECT_EQ(messages.Warnings()[0], "qelDelegateMap: \"OnTrigger\" not fired: events nested " +
                                          std::to_string(qelDelegateMap::MAX_FIRING_DEPTH) + " deep\n");
    // The depth must return to zero as the calls unwind, or later firings would start with part of
    // the cap used up.
    EXPECT_EQ(qelDelegateMap::FiringDepth(), 0);
}

// Holds a table and deletes it from within a handler that the same table is firing.
class TableOwner : public qelBindable {
public:
    void OnEvent() {
        m_calls++;
        delete m_pTable;
        m_pTable = nullptr;
    }
    qelDelegateMap* m_pTable = new qelDelegateMap;
    int32 m_calls = 0;
};

TEST(Delegates, AHandlerMayDestroyTheTableBeingFired) {
    TableOwner owner;
    std::vector<std::string> log;
    Listener after(&log, "after");
    // Kept separately because the first handler sets the owner's pointer to null. It dangles once
    // Invoke has run and must not be used after that.
    qelDelegateMap* table = owner.m_pTable;
    table->Add(qelMakeDelegate("OnDeath", &owner, &TableOwner::OnEvent));
    table->Add(qelMakeDelegate("OnDeath", &after, &Listener::OnEvent));
    table->Invoke("OnDeath");
    EXPECT_EQ(owner.m_calls, 1);
    // The second handler still runs after the table is deleted, so the walk cannot depend on the
    // table's own members between handlers.
    EXPECT_EQ(log, (std::vector<std::string>{"after"}));
}

}  // namespace delegateTest
