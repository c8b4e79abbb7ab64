#pragma once
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "forms/Event.h"

namespace astrovane::forms {

enum class CollectionChangeAction { Add, Remove, Replace, Move, Reset };

// What one change of an observable collection did. Indexes are -1 where a change has none (Reset).
template <typename T>
struct CollectionChangedEventArgs {
  CollectionChangeAction action = CollectionChangeAction::Reset;
  std::vector<T> newItems;
  std::vector<T> oldItems;
  int newIndex = -1;
  int oldIndex = -1;
};

// Raised when a collection is changed from inside one of its own change handlers while more than one
// handler listens: the other listeners would see the changes out of order.
class CollectionReentrancyError : public std::logic_error {
 public:
  CollectionReentrancyError()
      : std::logic_error("The collection cannot be changed during its CollectionChanged event.") {}
};

// An ordered collection that tells its observers about every change: after an add or a removal the
// property changes "Count" and "Item[]" and then the collection change; after a replace or a move
// "Item[]" and the collection change. The notifications run synchronously on the changing thread.
template <typename T>
class ObservableCollection {
 public:
  using value_type = T;
  using const_iterator = typename std::vector<T>::const_iterator;

  Event<const std::string&> PropertyChanged;
  Event<const CollectionChangedEventArgs<T>&> CollectionChanged;

  ObservableCollection() = default;
  ObservableCollection(const ObservableCollection&) = delete;
  ObservableCollection& operator=(const ObservableCollection&) = delete;
  virtual ~ObservableCollection() = default;

  int Count() const { return static_cast<int>(items_.size()); }
  bool IsEmpty() const { return items_.empty(); }
  const T& operator[](int index) const { return items_.at(CheckedIndex(index, Count())); }
  T& operator[](int index) { return items_.at(CheckedIndex(index, Count())); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  const std::vector<T>& Items() const { return items_; }

  int IndexOf(const T& item) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (items_[i] == item) return static_cast<int>(i);
    }
    return -1;
  }
  bool Contains(const T& item) const { return IndexOf(item) >= 0; }

  void Add(T item) { Insert(Count(), std::move(item)); }

  void Insert(int index, T item) {
    CheckReentrancy();
    CheckedIndex(index, Count() + 1);
    ValidateItem(item);
    items_.insert(items_.begin() + index, item);
    CollectionChangedEventArgs<T> e;
    e.action = CollectionChangeAction::Add;
    e.newItems.push_back(std::move(item));
    e.newIndex = index;
    Notify(e, true);
  }

  void RemoveAt(int index) {
    CheckReentrancy();
    CheckedIndex(index, Count());
    CollectionChangedEventArgs<T> e;
    e.action = CollectionChangeAction::Remove;
    e.oldItems.push_back(std::move(items_[static_cast<std::size_t>(index)]));
    e.oldIndex = index;
    items_.erase(items_.begin() + index);
    Notify(e, true);
  }

  // Removes the first equal item; false when there is none.
  bool Remove(const T& item) {
    const int index = IndexOf(item);
    if (index < 0) return false;
    RemoveAt(index);
    return true;
  }

  // Replaces the item at index.
  void Set(int index, T item) {
    CheckReentrancy();
    CheckedIndex(index, Count());
    ValidateItem(item);
    CollectionChangedEventArgs<T> e;
    e.action = CollectionChangeAction::Replace;
    e.oldItems.push_back(std::move(items_[static_cast<std::size_t>(index)]));
    items_[static_cast<std::size_t>(index)] = item;
    e.newItems.push_back(std::move(item));
    e.newIndex = e.oldIndex = index;
    Notify(e, false);
  }

  void Move(int oldIndex, int newIndex) {
    CheckReentrancy();
    CheckedIndex(oldIndex, Count());
    CheckedIndex(newIndex, Count());
    T item = std::move(items_[static_cast<std::size_t>(oldIndex)]);
    items_.erase(items_.begin() + oldIndex);
    items_.insert(items_.begin() + newIndex, item);
    CollectionChangedEventArgs<T> e;
    e.action = CollectionChangeAction::Move;
    e.newItems.push_back(item);
    e.oldItems.push_back(std::move(item));
    e.oldIndex = oldIndex;
    e.newIndex = newIndex;
    Notify(e, false);
  }

  // Empties the collection; the Reset notification carries the removed items, so observers that
  // subscribed to items can let go of them. Raised also when the collection was empty.
  void Clear() {
    CheckReentrancy();
    CollectionChangedEventArgs<T> e;
    e.action = CollectionChangeAction::Reset;
    e.oldItems = std::move(items_);
    items_.clear();
    Notify(e, true);
  }

 protected:
  // Refuses an item the collection does not take (throws); every item is taken unless overridden.
  virtual void ValidateItem(const T&) const {}

  static int CheckedIndex(int index, int limit) {
    if (index < 0 || index >= limit) throw std::out_of_range("Index was out of range.");
    return index;
  }

  void CheckReentrancy() const {
    if (notifying_ > 0 && CollectionChanged.Count() > 1) throw CollectionReentrancyError();
  }

 private:
  void Notify(const CollectionChangedEventArgs<T>& e, bool countChanged) {
    if (countChanged) PropertyChanged.Raise(std::string("Count"));
    PropertyChanged.Raise(std::string("Item[]"));
    ++notifying_;
    try {
      CollectionChanged.Raise(e);
    } catch (...) {
      --notifying_;
      throw;
    }
    --notifying_;
  }

  std::vector<T> items_;
  int notifying_ = 0;
};

}  // namespace astrovane::forms
