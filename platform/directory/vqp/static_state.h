#ifndef KVR_VQP_STATIC_STATE_H
#define KVR_VQP_STATIC_STATE_H

// Process-wide state of the VQP layer. It is destroyed when the process exits or the
// module is unloaded (so nothing is left behind), and the engine may still close
// connections after that: get() then answers nullptr instead of a destroyed object.

namespace kvr::vqp {

template <typename T>
class StaticState {
 public:
  static T* get() {
    static Holder holder;
    return destroyed ? nullptr : &holder.value;
  }

 private:
  struct Holder {
    T value;
    ~Holder() { destroyed = true; }
  };
  static inline bool destroyed = false;  // constant-initialised, never destroyed itself
};

}  // namespace kvr::vqp

#endif
