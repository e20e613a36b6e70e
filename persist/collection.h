// Owned, ordered collections of items, whose item class the collection's owner chooses.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "persist/class_info.h"
#include "persist/persistent.h"

namespace persist {

class Collection;

class CollectionItem : public Persistent {
 public:
  // Remembers the collection; Collection::Add or Insert enters the item in it.
  explicit CollectionItem(Collection& collection) : collection_(&collection) {}

  static const ClassInfo& StaticClass();
  const ClassInfo& class_info() const override { return StaticClass(); }
  Persistent* persistent_owner() const override;

  Collection& collection() const { return *collection_; }
  // Position in the collection.
  std::size_t index() const;

 private:
  Collection* collection_;
};

class Collection {
 public:
  using ItemFactory = std::function<std::unique_ptr<CollectionItem>(Collection&)>;

  // owner: the object holding the collection (or nullptr); factory: makes the item Add()
  // adds.
  Collection(Persistent* owner, ItemFactory factory) : owner_(owner), factory_(std::move(factory)) {}
  Collection(const Collection&) = delete;
  Collection& operator=(const Collection&) = delete;
  virtual ~Collection() = default;

  Persistent* owner() const { return owner_; }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  CollectionItem& item(std::size_t index) const { return *items_.at(index); }
  std::size_t IndexOf(const CollectionItem& item) const;

  // Appends an item made by the factory.
  CollectionItem& Add();
  // Appends an item of class T, constructed from this collection and args.
  template <class T, class... Args>
  T& Add(Args&&... args) {
    auto created = std::make_unique<T>(*this, std::forward<Args>(args)...);
    T& result = *created;
    Insert(std::move(created));
    return result;
  }
  // Appends item, which must have been made for this collection.
  CollectionItem& Insert(std::unique_ptr<CollectionItem> item);
  // Takes item out and hands it to the caller.
  std::unique_ptr<CollectionItem> Remove(CollectionItem& item);
  void Delete(std::size_t index) { Remove(item(index)); }
  void Clear();

  // Changes between BeginUpdate and the matching EndUpdate are announced once, by Update()
  // when the outermost bracket ends.
  void BeginUpdate() { ++update_count_; }
  void EndUpdate();
  int update_count() const { return update_count_; }

 protected:
  // The items changed (announced at once, or when the outermost update ends).
  virtual void Update() {}

 private:
  void Changed();

  Persistent* owner_;
  ItemFactory factory_;
  std::vector<std::unique_ptr<CollectionItem>> items_;
  int update_count_ = 0;
};

// Begin/end update of a collection as a scope: the update ends also when the scope is left
// by an exception.
class UpdateScope {
 public:
  explicit UpdateScope(Collection& collection) : collection_(collection) { collection_.BeginUpdate(); }
  UpdateScope(const UpdateScope&) = delete;
  UpdateScope& operator=(const UpdateScope&) = delete;
  ~UpdateScope() { collection_.EndUpdate(); }

 private:
  Collection& collection_;
};

}  // namespace persist
