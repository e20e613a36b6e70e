// An event property of a component: a handler bound by a stored form (a published method of
// the module, by name) or assigned in code. Firing an unassigned event does nothing.
#pragma once

#include <functional>
#include <utility>

#include "persist/class_info.h"
#include "persist/persistent.h"
#include "persist/value.h"

namespace vnt {

// The sender of an event as the class its handler expects (SenderAs<TvntCommandBarEdit>(sender)),
// for handlers assigned in code; raises persist::Error naming both classes when it is another.
template <class T>
T& SenderAs(persist::Persistent& sender) {
  T* typed = dynamic_cast<T*>(&sender);
  if (typed == nullptr) {
    throw persist::Error("the sender is a " + sender.class_info().name() + ", not a " + T::StaticClass().name());
  }
  return *typed;
}

template <class... Args>
class TvntEvent {
 public:
  using Handler = std::function<void(Args...)>;

  TvntEvent() = default;
  TvntEvent& operator=(Handler handler) {
    handler_ = std::move(handler);
    method_ = {};
    return *this;
  }
  // The handler a stored form names; the stored form's view of the event.
  void Bind(persist::MethodRef method) {
    method_ = method;
    handler_ = nullptr;
  }
  persist::MethodRef method() const { return method_; }

  bool assigned() const { return static_cast<bool>(handler_) || !method_.empty(); }
  explicit operator bool() const { return assigned(); }

  void operator()(Args... args) const {
    if (handler_) {
      handler_(args...);
    } else if (!method_.empty()) {
      method_.template Call<Args...>(args...);
    }
  }

 private:
  Handler handler_;
  persist::MethodRef method_;
};

}  // namespace vnt
