#pragma once

namespace sondel {

// What makes the bar busy, the same on every system: a capture, a box or the popup menu under way. A backend opens
// a Scope for each such call and answers Platform::Busy() from any(); the core alone decides what busy means for a
// refresh.
class BusyCount {
 public:
  class Scope {
   public:
    explicit Scope(BusyCount& count) : count_(count) { ++count_.depth_; }
    ~Scope() { --count_.depth_; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    BusyCount& count_;
  };

  bool any() const { return depth_ > 0; }

 private:
  int depth_ = 0;  // boxes open over the menu, or a capture under a box, nest
};

}  // namespace sondel
