/*
 * Checks two kinds of owning pointer by counting how often the objects they hold are destroyed.
 * One shares objects that know nothing of being counted, the other holds objects that carry their
 * own reference count. The test types raise one global counter in their destructors, and the
 * fixture sets it to zero before each test. The tests then copy, move, assign and release
 * pointers, and compare the holder count and the destruction count after each step.
 */
#include <gtest/gtest.h>

#include <utility>

#include "framework/refCount.h"
#include "framework/sharedPtr.h"

namespace sharedPtrTest {

int g_destroyed = 0;

struct Counted {
    explicit Counted(int v) : value(v) {}
    ~Counted() { g_destroyed++; }
    int value;
};

// A base without a virtual destructor: the pointer must still delete the
// object as the type it was made as.
struct PlainBase {
    int id = 1;
};
// The destructor is not virtual, so deleting through a PlainBase pointer would not be guaranteed
// to reach the counter.
struct Derived : PlainBase {
    ~Derived() { g_destroyed++; }
};

class Resource : public qelRefCountObject {
public:
    ~Resource() override { g_destroyed++; }
};

class SharedPtr : public testing::Test {
protected:
    void SetUp() override { g_destroyed = 0; }
};

// Adds nothing but a suite name of its own; the counter reset is inherited.
class RefCount : public SharedPtr {};

TEST_F(SharedPtr, CopiesShareOneObjectUntilTheLastRelease) {
    qelSharedPtr<Counted> first(new Counted(7));
    EXPECT_TRUE(first.IsValid());
    EXPECT_EQ(first.UseCount(), 1);
    {
        qelSharedPtr<Counted> second(first);
        qelSharedPtr<Counted> third;
        third = second;
        EXPECT_EQ(first.UseCount(), 3);
        EXPECT_EQ(third->value, 7);
        EXPECT_EQ(third.Get(), first.Get());
    }
    EXPECT_EQ(first.UseCount(), 1);
    EXPECT_EQ(g_destroyed, 0);

    // Self-assignment must not drop the last reference before taking it again.
    first = first;
    EXPECT_EQ(first.UseCount(), 1);
    EXPECT_EQ((*first).value, 7);

    first.Release();
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_FALSE(first.IsValid());
    EXPECT_EQ(first.Get(), nullptr);
    // Releasing an empty pointer does nothing, so the object is not destroyed twice.
    first.Release();
    EXPECT_EQ(g_destroyed, 1);
}

TEST_F(SharedPtr, AssignmentReleasesTheOldObject) {
    qelSharedPtr<Counted> a(new Counted(1));
    qelSharedPtr<Counted> b(new Counted(2));
    a = b;
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(a->value, 2);
    EXPECT_EQ(b.UseCount(), 2);

    // A move hands the reference over: the count stays 2, for moved and b.
    qelSharedPtr<Counted> moved(std::move(a));
    EXPECT_FALSE(a.IsValid());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(moved.UseCount(), 2);
    b = qelSharedPtr<Counted>();
    EXPECT_EQ(moved.UseCount(), 1);
    moved = qelSharedPtr<Counted>(new Counted(3));
    EXPECT_EQ(g_destroyed, 2);
}

TEST_F(SharedPtr, DeletesTheObjectAsTheTypeItWasMadeAs) {
    {
        qelSharedPtr<PlainBase> base(new Derived);
        EXPECT_EQ(base->id, 1);
        qelSharedPtr<Derived> derived(new Derived);
        // The converted pointer joins the existing count, so three pointers end in two
        // destructions.
        qelSharedPtr<PlainBase> converted(derived);
        EXPECT_EQ(converted.UseCount(), 2);
    }
    EXPECT_EQ(g_destroyed, 2);
}

TEST_F(SharedPtr, EmptyPointerDereferenceFailsTheStandardAssertion) {
    qelSharedPtr<Counted> empty;
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(empty.UseCount(), 0);
    EXPECT_DEATH((void)empty->value, "IsValid\\(\\)");
}

TEST_F(RefCount, CountedPointersHoldOneReferenceEach) {
    Resource* resource = new Resource;
    // A new object starts at 0, not 1; the first pointer to hold it brings the count to 1.
    EXPECT_EQ(resource->RefCount(), 0);
    {
        qelRefCountPtr<Resource> a(resource);
        qelRefCountPtr<Resource> b;
        b = resource;
        EXPECT_EQ(resource->RefCount(), 2);
        b = resource;  // already held: nothing changes
        EXPECT_EQ(resource->RefCount(), 2);
        qelRefCountPtr<Resource> c(b);
        EXPECT_EQ(resource->RefCount(), 3);
        c.Release();
        EXPECT_EQ(c.Get(), nullptr);
        EXPECT_EQ(resource->RefCount(), 2);
    }
    EXPECT_EQ(g_destroyed, 1);
}

TEST_F(RefCount, AssigningAnotherObjectReleasesTheOld) {
    qelRefCountPtr<Resource> p(new Resource);
    Resource* second = new Resource;
    p = second;
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(second->RefCount(), 1);
    qelRefCountPtr<Resource> q(std::move(p));
    EXPECT_FALSE(p.IsValid());  // NOLINT(bugprone-use-after-move)
    q = nullptr;
    EXPECT_EQ(g_destroyed, 2);
}

TEST_F(RefCount, DestroyingAnObjectStillReferencedFailsTheStandardAssertion) {
    // The statement runs in a child process, so the abort does not end the test program.
    EXPECT_DEATH(
        {
            Resource* resource = new Resource;
            resource->AddRef();
            delete resource;
        },
        "m_refCount == 0");
}

}  // namespace sharedPtrTest
