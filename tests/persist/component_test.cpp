#include "persist/component.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "persist/collection.h"
#include "persist/error.h"
#include "tests/persist/test_classes.h"

namespace {

using persist::Component;

// Records its destruction in a shared log.
class Tracked : public Component {
 public:
  Tracked(Component* owner, std::string label, std::vector<std::string>* log)
      : Component(owner), label_(std::move(label)), log_(log) {}
  ~Tracked() override { log_->push_back(label_); }

 private:
  std::string label_;
  std::vector<std::string>* log_;
};

TEST(ComponentOwnership, OwnerListsInCreationOrderAndDestroysTheLastFirst) {
  std::vector<std::string> log;
  {
    Component owner(nullptr);
    Tracked& a = owner.CreateComponent<Tracked>("a", &log);
    Tracked& b = owner.CreateComponent<Tracked>("b", &log);
    b.CreateComponent<Tracked>("b.child", &log);
    owner.CreateComponent<Tracked>("c", &log);
    ASSERT_EQ(owner.component_count(), 3u);
    EXPECT_EQ(&owner.component(0), &a);
    EXPECT_EQ(&owner.component(1), &b);
    EXPECT_EQ(a.owner(), &owner);
    EXPECT_TRUE(log.empty());
  }
  // An owner's own destructor runs before its components go.
  EXPECT_EQ(log, (std::vector<std::string>{"c", "b", "b.child", "a"}));
}

TEST(ComponentOwnership, RemovedComponentBelongsToTheCaller) {
  std::vector<std::string> log;
  Component owner(nullptr);
  Tracked& a = owner.CreateComponent<Tracked>("a", &log);
  owner.CreateComponent<Tracked>("b", &log);
  std::unique_ptr<Component> removed = owner.RemoveComponent(a);
  EXPECT_EQ(removed->owner(), nullptr);
  ASSERT_EQ(owner.component_count(), 1u);
  removed.reset();
  EXPECT_EQ(log, std::vector<std::string>{"a"});
  // Not ours any more.
  Component stranger(nullptr);
  EXPECT_THROW(owner.RemoveComponent(stranger), persist::Error);
}

TEST(ComponentOwnership, NamesAreUniqueAmongAnOwnersComponentsIgnoringCase) {
  Component owner(nullptr);
  Component& a = owner.CreateComponent<Component>();
  a.SetName("CmdBar");
  Component& b = owner.CreateComponent<Component>();
  EXPECT_THROW(b.SetName("CMDBAR"), persist::Error);
  EXPECT_EQ(b.name(), "");
  b.SetName("Other");
  EXPECT_EQ(owner.FindComponent("cmdbar"), &a);
  // A component arriving with a taken name is refused and stays with the caller's pointer.
  auto c = std::make_unique<Component>(nullptr);
  c->SetName("other");
  EXPECT_THROW(owner.InsertComponent(std::move(c)), persist::Error);
  EXPECT_EQ(owner.component_count(), 2u);
}

TEST(ComponentOwnership, DesigningReachesOwnedAndLaterCreatedComponents) {
  Component owner(nullptr);
  Component& before = owner.CreateComponent<Component>();
  Component& nested = before.CreateComponent<Component>();
  owner.SetDesigning(true);
  EXPECT_TRUE(before.designing());
  EXPECT_TRUE(nested.designing());
  // Known already in the constructor, as a designer-placed component needs.
  struct SeesDesigner : Component {
    explicit SeesDesigner(Component* o) : Component(o), seen(designing()) {}
    bool seen;
  };
  EXPECT_TRUE(owner.CreateComponent<SeesDesigner>().seen);
  owner.SetDesigning(false);
  EXPECT_FALSE(nested.designing());
}

TEST(ComponentOwnership, ReferenceNamesResolveBackToTheirComponents) {
  Component root(nullptr);
  root.SetName("Module");
  Component& bar = root.CreateComponent<Component>();
  bar.SetName("Bar");
  Component& inner = bar.CreateComponent<Component>();
  inner.SetName("Inner");
  EXPECT_EQ(persist::ReferenceName(root, inner), "Bar.Inner");
  EXPECT_EQ(persist::ResolveReference(root, "Bar.Inner"), &inner);
  EXPECT_EQ(persist::ResolveReference(root, "bar"), &bar);
  EXPECT_EQ(persist::ResolveReference(root, "Module"), &root);
  EXPECT_EQ(persist::ResolveReference(root, "Bar.Nope"), nullptr);
  EXPECT_EQ(persist::ResolveReference(root, "Nope.Inner"), nullptr);
}

// Counts the announcements of changed items.
class CountingCollection : public persist::Collection {
 public:
  CountingCollection() : Collection(nullptr, nullptr) {}
  int updates = 0;

 protected:
  void Update() override { ++updates; }
};

TEST(CollectionItems, HoldItemsOfSeveralClassesInOrder) {
  test::TestModule module;
  test::TestBar& bar = module.CreateComponent<test::TestBar>();
  bar.AddControl(1);
  bar.AddControl(0);
  bar.AddControl(1);
  ASSERT_EQ(bar.controls.size(), 3u);
  EXPECT_EQ(bar.controls.item(0).class_info().name(), "TestEdit");
  EXPECT_EQ(bar.controls.item(1).class_info().name(), "TestButton");
  EXPECT_EQ(bar.controls.item(2).index(), 2u);
  // An item's owner chain leads to the bar that holds the collection.
  EXPECT_EQ(bar.controls.item(0).persistent_owner(), &bar);
  bar.controls.Delete(1);
  EXPECT_EQ(bar.controls.item(1).class_info().name(), "TestEdit");
  EXPECT_EQ(bar.controls.item(1).index(), 1u);
  // Without an item class of its own the collection cannot add one.
  EXPECT_THROW(bar.controls.Add(), persist::Error);
  EXPECT_EQ(module.items.Add().class_info().name(), "TestItem");
}

TEST(CollectionItems, AnItemMadeForAnotherCollectionIsRefused) {
  CountingCollection a;
  CountingCollection b;
  EXPECT_THROW(a.Insert(std::make_unique<test::TestItem>(b)), persist::Error);
  EXPECT_TRUE(a.empty());
}

TEST(CollectionUpdate, AnnouncesOnceWhenTheOutermostUpdateEnds) {
  CountingCollection c;
  c.Add<test::TestItem>();
  EXPECT_EQ(c.updates, 1);
  {
    persist::UpdateScope outer(c);
    c.Add<test::TestItem>();
    {
      persist::UpdateScope inner(c);
      c.Add<test::TestItem>();
      c.Delete(0);
    }
    EXPECT_EQ(c.updates, 1);
    EXPECT_EQ(c.update_count(), 1);
  }
  EXPECT_EQ(c.updates, 2);
  EXPECT_EQ(c.update_count(), 0);
}

TEST(CollectionUpdate, EndsWhenTheScopeIsLeftByAnException) {
  CountingCollection c;
  try {
    persist::UpdateScope update(c);
    c.Add<test::TestItem>();
    throw std::runtime_error("failed half-way");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(c.update_count(), 0);
  EXPECT_EQ(c.updates, 1);
}

TEST(PublishedProperties, ComeInDeclarationOrderBaseClassFirst) {
  std::vector<std::string> names;
  for (const persist::PropertyInfo* p : test::TestEdit::StaticClass().AllProperties()) names.push_back(p->name);
  EXPECT_EQ(names, (std::vector<std::string>{"Caption", "Enabled", "OfficeTag", "OnChange"}));
  std::vector<std::string> streamed;
  for (const persist::StreamProperty* p : test::TestBar::StaticClass().AllStreamProperties()) streamed.push_back(p->name);
  EXPECT_EQ(streamed, (std::vector<std::string>{"Left", "Top", "ButtonTypes", "Buttons", "PropertyChanged"}));
  EXPECT_NE(test::TestEdit::StaticClass().FindProperty("caption"), nullptr);
  EXPECT_TRUE(test::TestEdit::StaticClass().InheritsFrom(persist::CollectionItem::StaticClass()));
  EXPECT_FALSE(test::TestEdit::StaticClass().InheritsFrom(test::TestButton::StaticClass()));
}

TEST(PublishedProperties, ADuplicateNameInAClassOrRegistryIsRefused) {
  persist::ClassBuilder<test::TestItem> builder("Dup", &test::TestItem::StaticClass());
  EXPECT_THROW(builder.Field("number", &test::TestItem::number), persist::Error);
  persist::ClassRegistry registry;
  registry.Register(test::TestBar::StaticClass());
  registry.Register(test::TestBar::StaticClass());  // the same class again is harmless
  const persist::ClassInfo other = persist::ClassBuilder<test::TestBar>("testbar", &Component::StaticClass()).Creatable().Build();
  EXPECT_THROW(registry.Register(other), persist::Error);
  EXPECT_THROW(registry.Register(test::TestItem::StaticClass()), persist::Error);  // not creatable
}

TEST(PublishedMethods, AHandlerRunsOnItsModuleWithTheSender) {
  test::TestModule module;
  const persist::Method* method = module.class_info().FindMethod("cmdbarcontrols1change");
  ASSERT_NE(method, nullptr);
  const persist::MethodRef handler(*method, module);
  test::TestBar& bar = module.CreateComponent<test::TestBar>();
  handler.Call<persist::Persistent&>(bar.AddControl(1));
  EXPECT_EQ(module.calls, std::vector<std::string>{"1:TestEdit"});
  // Called with other parameters than it was published with.
  EXPECT_THROW(handler.Call<int>(5), persist::Error);
  EXPECT_THROW(persist::MethodRef().Call<persist::Persistent&>(module), persist::Error);
  EXPECT_EQ(module.calls.size(), 1u);
}

}  // namespace
