// Component object base: interface IDs, the unknown interface and the reference-counting base.
#pragma once

#include <atomic>
#include <cstdint>

using ACFRESULT = int32_t;
constexpr ACFRESULT ACF_OK = 0;
constexpr ACFRESULT ACF_FALSE = 1;
constexpr ACFRESULT ACF_E_NOINTERFACE = -2;
constexpr ACFRESULT ACF_E_INVALIDARG = -3;
constexpr ACFRESULT ACF_E_OUTOFMEMORY = -4;
constexpr ACFRESULT ACF_E_CLASSNOTREG = -5;
constexpr ACFRESULT ACF_E_FAIL = -6;

struct acfUID {
  uint32_t a, b, c, d;
  friend constexpr bool operator==(const acfUID&, const acfUID&) = default;
};
using acfIID = acfUID;
using acfCLSID = acfUID;

constexpr acfIID IID_IACFUnknown{0x41434655, 0x6E6B6E77, 0, 0};
constexpr acfIID IID_IACFClassFactory{0x41434643, 0x6C617373, 0x46616374, 0};
constexpr acfIID IID_IAAXEffectParametersV1{0x41415845, 0x50617261, 1, 0};
constexpr acfIID IID_IAAXEffectParametersV2{0x41415845, 0x50617261, 2, 0};
constexpr acfIID IID_IAAXEffectParametersV3{0x41415845, 0x50617261, 3, 0};
constexpr acfIID IID_IAAXEffectParametersV4{0x41415845, 0x50617261, 4, 0};
constexpr acfIID IID_IAAXEffectGUIV1{0x41415845, 0x47554920, 1, 0};
constexpr acfIID IID_IAAXHostServicesV1{0x41415848, 0x53657276, 1, 0};
constexpr acfIID IID_IAAXControllerV1{0x41415843, 0x74726C20, 1, 0};

class IACFUnknown {
 public:
  virtual ACFRESULT QueryInterface(const acfIID& iid, void** ppOut) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IACFUnknown() = default;
};

// Holds an object's reference count and its place in the module-wide count of live objects, which
// decides whether the module may be unloaded. A new object starts at a count of zero; the release
// that brings the count back to zero deletes the whole object through this base.
class CACFUnknown {
 public:
  CACFUnknown() noexcept { sLiveObjects.fetch_add(1, std::memory_order_relaxed); }
  CACFUnknown(const CACFUnknown&) = delete;
  CACFUnknown& operator=(const CACFUnknown&) = delete;
  virtual ~CACFUnknown() { sLiveObjects.fetch_sub(1, std::memory_order_relaxed); }

  uint32_t InternalAddRef() noexcept { return mRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }
  // Out of line: inlined into an interface's Release, the compiler cannot see that the deleting
  // destructor adjusts to the whole object and warns about a delete at an offset.
  [[gnu::noinline]] uint32_t InternalRelease() noexcept {
    const uint32_t left = mRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }
  uint32_t RefCount() const noexcept { return mRefCount.load(std::memory_order_relaxed); }

  static int32_t LiveObjectCount() noexcept { return sLiveObjects.load(std::memory_order_relaxed); }

 private:
  std::atomic<uint32_t> mRefCount{0};
  static inline std::atomic<int32_t> sLiveObjects{0};
};

// IACFUnknown on top of CACFUnknown for a class that answers exactly one interface family.
#define ACF_DECLARE_STANDARD_UNKNOWN()                                 \
  uint32_t AddRef() override { return CACFUnknown::InternalAddRef(); } \
  uint32_t Release() override { return CACFUnknown::InternalRelease(); }

// Class factory handed out by ACFGetClassFactory.
class IACFClassFactory : public IACFUnknown {
 public:
  virtual ACFRESULT CreateInstance(IACFUnknown* outer, const acfIID& iid, void** ppOut) = 0;

 protected:
  ~IACFClassFactory() = default;
};
