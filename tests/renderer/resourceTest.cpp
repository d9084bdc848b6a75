// Resources with both bases: named in their type's list, kept alive by
// their count, and gone from the list with the last reference.

#include <gtest/gtest.h>

#include "framework/refCount.h"
#include "renderer/resource.h"

namespace resourceTest {

class CountedResource : public qelResource, public qelRefCountObject {
public:
    CountedResource(qelResourceNode& head, const char* name, int* deleted) : qelResource(head, name), m_deleted(deleted) {}
    ~CountedResource() override { (*m_deleted)++; }

    int* m_deleted;
};

TEST(RenderResource, TheLastReleaseDeletesAndUnlists) {
    qelResourceNode head;
    int deleted = 0;
    EXPECT_EQ(qelResourceList::Find(head, "textures/a"), nullptr);
    qelRefCountPtr<CountedResource> older = new CountedResource(head, "textures/a", &deleted);
    qelRefCountPtr<CountedResource> newer = new CountedResource(head, "textures/a", &deleted);
    EXPECT_EQ(qelResourceList::Find(head, "textures/a"), newer.Get());
    EXPECT_EQ(qelResourceList::Find(head, "Textures/A"), nullptr);

    qelRefCountPtr<CountedResource> second = newer;
    newer.Release();
    EXPECT_EQ(deleted, 0);
    second = older;  // releases the newer one's last reference
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(qelResourceList::Find(head, "textures/a"), older.Get());
    second.Release();
    older.Release();
    EXPECT_EQ(deleted, 2);
    EXPECT_TRUE(head.IsEmpty());
}

}  // namespace resourceTest
