// The weak reference to a stage object: it reads the object while the object lives and null from
// its release or its destruction on, also when a new object is built in the same memory (as a
// respawn builds a gimmick in its predecessor's place); a reference taken later reads the object
// that is there then, and one taken while the object is released reads null.
#include <gtest/gtest.h>

#include <memory>
#include <new>

#include "game/world/ObjectRef.h"
#include "tests/game/world/ObjectTestSupport.h"

namespace Tavrin {
namespace {

using objecttest::clsTestObject;
using objecttest::ObjectFixture;

using ObjectRefTest = ObjectFixture;

TEST_F(ObjectRefTest, AReferenceReadsItsObjectUntilTheObjectIsReleased) {
  clsTestObject object;
  place(object, 0.0f, 0.0f);
  const clsObjectRef<clsObject> ref = &object;
  const clsObjectRef<clsObjectBase> asBase = &object;
  const clsObjectRef<clsObject> copy = ref;
  EXPECT_EQ(ref.get(), &object);
  EXPECT_EQ(asBase.get(), &object);
  EXPECT_EQ(copy.get(), &object);
  EXPECT_FALSE(ref.isGone());

  object.release();
  for (const clsObjectRef<clsObject>* r : {&ref, &copy}) {
    EXPECT_EQ(r->get(), nullptr);
    EXPECT_TRUE(*r == nullptr) << "it compares like the pointer it stands for";
    EXPECT_TRUE(r->isGone());
  }
  EXPECT_EQ(asBase.get(), nullptr);
  EXPECT_EQ(clsObjectRef<clsObject>(ref).get(), nullptr) << "a copy of a gone reference is gone too";
}

TEST_F(ObjectRefTest, AReferenceReadsNullOnceItsObjectIsDestroyedWithoutARelease) {
  auto object = std::make_unique<clsTestObject>();
  const clsObjectRef<clsObject> ref = object.get();
  ASSERT_EQ(ref.get(), object.get());
  object.reset();
  EXPECT_EQ(ref.get(), nullptr);
  EXPECT_TRUE(ref.isGone());
}

TEST_F(ObjectRefTest, ANewObjectBuiltInTheOldOnesMemoryIsNotSeenByAReferenceToTheOldOne) {
  alignas(clsTestObject) unsigned char memory[sizeof(clsTestObject)];
  auto* old = new (memory) clsTestObject();
  place(*old, 0.0f, 0.0f);
  const clsObjectRef<clsObject> ref = old;
  // What a respawn does: release, destroy, and build the new one in the same place.
  old->release();
  old->~clsTestObject();
  auto* rebuilt = new (memory) clsTestObject();
  ASSERT_EQ(static_cast<void*>(rebuilt), static_cast<void*>(old));
  EXPECT_EQ(ref.get(), nullptr);
  EXPECT_TRUE(ref.isGone());

  const clsObjectRef<clsObject> fresh = rebuilt;
  EXPECT_EQ(fresh.get(), rebuilt);
  EXPECT_EQ(ref.get(), nullptr) << "the old reference stays null";
  rebuilt->~clsTestObject();
  EXPECT_EQ(fresh.get(), nullptr);
}

TEST_F(ObjectRefTest, AReferenceTakenAfterAReleasedObjectIsInitialisedAgainReadsIt) {
  clsTestObject object;
  place(object, 0.0f, 0.0f);
  const clsObjectRef<clsObject> before = &object;
  object.release();
  // Made to the released object: it reads null as a reference of its earlier life would.
  const clsObjectRef<clsObject> between = &object;
  EXPECT_EQ(between.get(), nullptr);
  EXPECT_TRUE(between.isGone());
  place(object, 10.0f, 0.0f);
  const clsObjectRef<clsObject> after = &object;
  EXPECT_EQ(after.get(), &object);
  EXPECT_FALSE(after.isGone());
  EXPECT_EQ(before.get(), nullptr) << "a reference of the object's earlier life stays null";
  EXPECT_EQ(between.get(), nullptr) << "a reference made while it was released stays null";
  object.release();
  EXPECT_EQ(after.get(), nullptr);
}

TEST_F(ObjectRefTest, AnEmptyOrClearedReferenceIsNullWithoutBeingGone) {
  clsTestObject object;
  clsObjectRef<clsObject> ref;
  EXPECT_EQ(ref.get(), nullptr);
  EXPECT_FALSE(ref.isGone());
  ref = &object;
  ref = nullptr;
  EXPECT_EQ(ref.get(), nullptr);
  EXPECT_FALSE(ref.isGone()) << "let go of, not lost";
  ref = &object;
  ref.reset(nullptr);
  EXPECT_FALSE(ref.isGone());
}

}  // namespace
}  // namespace Tavrin
