#include "persist/collection.h"

#include <algorithm>

namespace persist {

const ClassInfo& CollectionItem::StaticClass() {
  static const ClassInfo info = ClassBuilder<CollectionItem>("CollectionItem", nullptr).Build();
  return info;
}

Persistent* CollectionItem::persistent_owner() const { return collection_->owner(); }

std::size_t CollectionItem::index() const { return collection_->IndexOf(*this); }

std::size_t Collection::IndexOf(const CollectionItem& item) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].get() == &item) return i;
  }
  throw Error("the item is not in this collection");
}

CollectionItem& Collection::Add() {
  if (!factory_) throw Error("this collection has no item class of its own");
  return Insert(factory_(*this));
}

CollectionItem& Collection::Insert(std::unique_ptr<CollectionItem> item) {
  if (item == nullptr) throw Error("no item to insert");
  if (&item->collection() != this) throw Error("the item was made for another collection");
  items_.push_back(std::move(item));
  CollectionItem& added = *items_.back();
  Changed();
  return added;
}

std::unique_ptr<CollectionItem> Collection::Remove(CollectionItem& item) {
  const auto it = std::find_if(items_.begin(), items_.end(),
                               [&](const std::unique_ptr<CollectionItem>& i) { return i.get() == &item; });
  if (it == items_.end()) throw Error("the item is not in this collection");
  std::unique_ptr<CollectionItem> removed = std::move(*it);
  items_.erase(it);
  Changed();
  return removed;
}

void Collection::Clear() {
  if (items_.empty()) return;
  BeginUpdate();
  // The last first, as components go; popped before destruction so an item never sees
  // itself half-removed.
  while (!items_.empty()) {
    std::unique_ptr<CollectionItem> last = std::move(items_.back());
    items_.pop_back();
  }
  EndUpdate();
}

void Collection::EndUpdate() {
  if (update_count_ == 0) return;
  if (--update_count_ == 0) Update();
}

void Collection::Changed() {
  if (update_count_ == 0) Update();
}

}  // namespace persist
