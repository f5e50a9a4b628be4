// Removal notices: components others refer to without owning, and the references that read
// back as nil once such a component is destroyed. Depends on nothing else in the engine.
#pragma once

#include <cstddef>
#include <vector>

class TDestroyNotifier;

// Told once when the notifier it registered with is destroyed.
class TDestroyObserver {
 public:
  virtual void NotifierDestroyed(TDestroyNotifier* Sender) = 0;

 protected:
  ~TDestroyObserver() = default;
};

// Base of components others refer to without owning: tells its observers when it goes away.
// Observers must unregister before they are freed themselves.
class TDestroyNotifier {
 public:
  TDestroyNotifier() = default;
  TDestroyNotifier(const TDestroyNotifier&) = delete;
  TDestroyNotifier& operator=(const TDestroyNotifier&) = delete;
  virtual ~TDestroyNotifier() {
    // Copied: an observer may unregister others while being told.
    const std::vector<TDestroyObserver*> observers = std::move(FDestroyObservers);
    FDestroyObservers.clear();
    for (TDestroyObserver* o : observers) o->NotifierDestroyed(this);
  }

  void AddDestroyObserver(TDestroyObserver* Observer) {
    for (TDestroyObserver* o : FDestroyObservers)
      if (o == Observer) return;
    FDestroyObservers.push_back(Observer);
  }
  void RemoveDestroyObserver(TDestroyObserver* Observer) {
    std::erase(FDestroyObservers, Observer);
  }

 private:
  std::vector<TDestroyObserver*> FDestroyObservers;
};

// A non-owning reference to a component that reads back as nil once the component is
// destroyed. Reads and compares like the plain pointer it replaces.
template <class T>
class TWatchedRef final : private TDestroyObserver {
 public:
  TWatchedRef() = default;
  TWatchedRef(std::nullptr_t) {}  // NOLINT: converts like the plain pointer
  // A copy watches the same component on its own.
  TWatchedRef(const TWatchedRef& Other) : TDestroyObserver() { Copy(Other); }
  TWatchedRef& operator=(const TWatchedRef& Other) {
    if (this != &Other) Copy(Other);
    return *this;
  }
  ~TWatchedRef() { Clear(); }

  TWatchedRef& operator=(T* Value) {
    Set(Value);
    return *this;
  }
  TWatchedRef& operator=(std::nullptr_t) {
    Clear();
    return *this;
  }
  void Set(T* Value) {
    if (FTarget == Value) return;
    Clear();
    if (Value == nullptr) return;
    FTarget = Value;
    FNotifier = Value;
    FNotifier->AddDestroyObserver(this);
  }
  // Unregisters; needs no complete T, so holders may forward-declare it.
  void Clear() {
    if (FNotifier != nullptr) FNotifier->RemoveDestroyObserver(this);
    FTarget = nullptr;
    FNotifier = nullptr;
  }
  T* Get() const { return FTarget; }
  operator T*() const { return FTarget; }  // NOLINT: reads like the plain pointer
  T* operator->() const { return FTarget; }

 private:
  void NotifierDestroyed(TDestroyNotifier*) override {
    FTarget = nullptr;
    FNotifier = nullptr;
  }

  void Copy(const TWatchedRef& Other) {
    Clear();
    FTarget = Other.FTarget;
    FNotifier = Other.FNotifier;
    if (FNotifier != nullptr) FNotifier->AddDestroyObserver(this);
  }

  T* FTarget = nullptr;
  TDestroyNotifier* FNotifier = nullptr;
};
