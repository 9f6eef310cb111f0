/*
 * Loads an AAX module from a shared library and reads its description into plain structures. Load
 * checks the path and the ELF headers before dlopen, looks up all seven ACF entry points, then
 * runs start-up and registration. A failure at any step returns null with a LoadStatus that names
 * the step. Register reads the description through the definition object the module returns:
 * ReadText grows the buffer for each text, and TRY_READ stops at the first failing call. The
 * destructor shuts the module down if it started, then closes the library only when the module
 * reports it can unload.
 */
#include "host/Module.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <type_traits>

#include "host/Format.h"
#include "host/Paths.h"

namespace tarnivo::host {

namespace {

// Reads a text through a getter that cuts what does not fit, growing the buffer until it fits.
template <typename Getter>
AAX_Result ReadText(Getter&& get, std::string* out) {
  // Capacities go 256, 1024, 4096 and so on up to 1 MiB, seven tries in all; a text still cut at 1
  // MiB gives AAX_ERROR_INVALID_ARGUMENT.
  for (int32_t capacity = 256; capacity <= (1 << 20); capacity *= 4) {
    std::string buffer(static_cast<size_t>(capacity), '\0');
    const AAX_Result result = get(buffer.data(), capacity);
    // std::string keeps its own terminator past capacity, so strlen stops even when the getter
    // fills every byte.
    const size_t length = std::strlen(buffer.c_str());
    if (result == AAX_SUCCESS) {
      out->assign(buffer.c_str(), length);
      return AAX_SUCCESS;
    }
    // Anything but a text cut at the end of a full buffer is a real failure.
    if (result != AAX_ERROR_INVALID_ARGUMENT || length + 1 != buffer.size()) return result;
  }
  return AAX_ERROR_INVALID_ARGUMENT;
}

// Stops at the first failing call and keeps its code.
#define TRY_READ(call)                                \
  do {                                                \
    const AAX_Result tryResult_ = (call);             \
    if (tryResult_ != AAX_SUCCESS) return tryResult_; \
  } while (0)

// Each count comes from the summary, and each item is then read by index. out is filled in place,
// so a failure leaves it partly filled; the callers then drop it.
AAX_Result ReadComponent(const AAX_IACFDescription& d, int32_t e, int32_t c, ComponentDescription* out) {
  AAX_SComponentSummary summary{};
  TRY_READ(d.GetComponentSummary(e, c, &summary));
  out->inputStemFormat = summary.inputStemFormat;
  out->outputStemFormat = summary.outputStemFormat;
  out->hasSideChainInput = summary.hasSideChainInput != 0;
  for (int32_t i = 0; i < summary.numAuxOutputStems; ++i) {
    ComponentDescription::AuxOutputStem stem{};
    TRY_READ(
        ReadText([&](char* buf, int32_t cap) { return d.GetComponentAuxOutputStem(e, c, i, &stem.format, buf, cap); },
                 &stem.name));
    out->auxOutputStems.push_back(stem);
  }
  for (int32_t i = 0; i < summary.numMIDINodes; ++i) {
    ComponentDescription::MIDINode node{};
    TRY_READ(ReadText(
        [&](char* buf, int32_t cap) { return d.GetComponentMIDINode(e, c, i, &node.kind, &node.mask, buf, cap); },
        &node.name));
    out->midiNodes.push_back(node);
  }
  for (int32_t i = 0; i < summary.numMeters; ++i) {
    AAX_CTypeID id = 0;
    TRY_READ(d.GetComponentMeterID(e, c, i, &id));
    out->meterIds.push_back(id);
  }
  for (int32_t i = 0; i < summary.numPrivateData; ++i) {
    int32_t size = 0;
    TRY_READ(d.GetComponentPrivateDataSize(e, c, i, &size));
    out->privateDataSizes.push_back(size);
  }
  for (int32_t i = 0; i < summary.numProperties; ++i) {
    int32_t id = 0;
    int64_t value = 0;
    TRY_READ(d.GetComponentProperty(e, c, i, &id, &value));
    out->properties.emplace_back(id, value);
  }
  // The render procedure is read last; Instance::Open takes it from here.
  TRY_READ(d.GetComponentRenderProc(e, c, &out->renderProc));
  return AAX_SUCCESS;
}

// One count variable serves names, categories, procedures and components, and is read again before
// each loop.
AAX_Result ReadEffect(const AAX_IACFDescription& d, int32_t e, EffectDescription* out) {
  TRY_READ(ReadText([&](char* buf, int32_t cap) { return d.GetEffectID(e, buf, cap); }, &out->effectId));
  int32_t count = 0;
  TRY_READ(d.GetNumEffectNames(e, &count));
  for (int32_t i = 0; i < count; ++i) {
    std::string name;
    TRY_READ(ReadText([&](char* buf, int32_t cap) { return d.GetEffectName(e, i, buf, cap); }, &name));
    out->names.push_back(name);
  }
  TRY_READ(d.GetNumEffectCategories(e, &count));
  for (int32_t i = 0; i < count; ++i) {
    uint32_t category = 0;
    TRY_READ(d.GetEffectCategory(e, i, &category));
    out->categories.push_back(category);
  }
  TRY_READ(d.GetNumEffectProcs(e, &count));
  for (int32_t i = 0; i < count; ++i) {
    int32_t procId = 0;
    TRY_READ(d.GetEffectProcID(e, i, &procId));
    out->procIds.push_back(procId);
  }
  TRY_READ(d.GetNumComponents(e, &count));
  for (int32_t c = 0; c < count; ++c) {
    ComponentDescription component;
    TRY_READ(ReadComponent(d, e, c, &component));
    out->components.push_back(std::move(component));
  }
  return AAX_SUCCESS;
}

// The system loader maps a library's segments as its headers describe them; a segment past the end
// of a truncated file faults on first touch (a bus error in the loader itself), so such a file is
// refused here. Empty when the file is whole as far as its headers go, else why not.
std::string CheckLibraryFile(const std::string& path, int* openError) {
  *openError = 0;
  // Only an open failure sets *openError, which lets the caller tell an unreadable file from a
  // damaged one.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *openError = errno;
    return std::strerror(errno);
  }
  struct stat info {};
  fstat(fd, &info);
  const uint64_t size = static_cast<uint64_t>(info.st_size);
  auto readAt = [fd](uint64_t at, void* to, size_t n) {
    return pread(fd, to, n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
  };
  Elf64_Ehdr header{};
  std::string why;
  // A file shorter than the ELF header fails the read and counts as no ELF object.
  if (!readAt(0, &header, sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
    why = "it is no ELF shared object";
  } else if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_phentsize != sizeof(Elf64_Phdr)) {
    why = "it is no 64-bit ELF shared object";
  } else {
    uint64_t needed = 0;
    // The program header table must itself fit: e_phoff 64 with 9 entries of 56 bytes needs 568
    // bytes.
    const uint64_t table = header.e_phoff + uint64_t{header.e_phnum} * sizeof(Elf64_Phdr);
    needed = std::max(needed, table);
    // Segments are read only when the whole table lies within the file. Only loadable and dynamic
    // segments count, up to the end of their file contents.
    for (uint16_t i = 0; table <= size && i < header.e_phnum; ++i) {
      Elf64_Phdr segment{};
      if (!readAt(header.e_phoff + uint64_t{i} * sizeof segment, &segment, sizeof segment)) break;
      if (segment.p_type == PT_LOAD || segment.p_type == PT_DYNAMIC)
        needed = std::max(needed, segment.p_offset + segment.p_filesz);
    }
    // When a section header table is present, its end counts too: e_shoff plus e_shnum entries of
    // e_shentsize bytes each.
    if (header.e_shoff != 0) needed = std::max(needed, header.e_shoff + uint64_t{header.e_shnum} * header.e_shentsize);
    // Headers that end at byte 20000 in a 16384-byte file give the damaged message with both
    // numbers.
    if (needed > size)
      why = "it is damaged or cut short: its headers describe " + std::to_string(needed) + " bytes, the file has " +
            std::to_string(size);
  }
  close(fd);
  return why;
}

}  // namespace

// When a property ID appears more than once, the first match wins. The pointer stays valid while
// properties is unchanged.
const int64_t* ComponentDescription::FindProperty(int32_t propertyId) const {
  for (const auto& [id, value] : properties)
    if (id == propertyId) return &value;
  return nullptr;
}

AAX_Result ReadDescription(const AAX_IACFDescription& d, ModuleDescription* out) {
  if (!out) return AAX_ERROR_NULL_ARGUMENT;
  // Read into a local and moved to *out only at the end, so a failing call leaves *out as it was.
  ModuleDescription read;
  TRY_READ(d.GetDescribeResult(&read.describeResult));
  TRY_READ(ReadText([&](char* buf, int32_t cap) { return d.GetManufacturerName(buf, cap); }, &read.manufacturerName));
  TRY_READ(d.GetPackageVersion(&read.packageVersion));
  int32_t count = 0;
  TRY_READ(d.GetNumPackageNames(&count));
  for (int32_t i = 0; i < count; ++i) {
    std::string name;
    TRY_READ(ReadText([&](char* buf, int32_t cap) { return d.GetPackageName(i, buf, cap); }, &name));
    read.packageNames.push_back(name);
  }
  TRY_READ(d.GetNumEffects(&count));
  for (int32_t e = 0; e < count; ++e) {
    EffectDescription effect;
    TRY_READ(ReadEffect(d, e, &effect));
    read.effects.push_back(std::move(effect));
  }
  *out = std::move(read);
  return AAX_SUCCESS;
}

#undef TRY_READ

Module::Module(std::string path, void* library, const EntryPoints& entries, HostServices& services)
    : mPath(std::move(path)), mLibrary(library), mEntries(entries), mServices(services) {}

std::unique_ptr<Module> Module::Load(const std::string& path, HostServices& services, LoadStatus* status) {
  LoadStatus local;
  LoadStatus& st = status ? *status : local;
  st = LoadStatus{};
  auto fail = [&](LoadFailure failure, int32_t code, std::string message) {
    st.failure = failure;
    st.code = code;
    st.message = std::move(message);
    return nullptr;
  };

  struct stat info {};
  // An empty path is treated as missing, as are a nonexistent file and a path through something
  // that is not a directory.
  if (path.empty() || stat(path.c_str(), &info) != 0) {
    const int why = path.empty() ? ENOENT : errno;
    if (why == ENOENT || why == ENOTDIR)
      return fail(LoadFailure::kFileMissing, 0, "cannot load module " + Quoted(path) + ": no such file");
    // Permission to a folder on the way, a name too long ...: the system's own words.
    return fail(LoadFailure::kNotLoadable, 0, "cannot load module " + Quoted(path) + ": " + std::strerror(why));
  }
  if (S_ISDIR(info.st_mode))
    return fail(LoadFailure::kNotLoadable, 0, Quoted(path) + " is not a loadable library: it is a directory");
  int openError = 0;
  const std::string damage = CheckLibraryFile(path, &openError);
  // An open failure carries the system's message; a damage reason gets the not-loadable wording
  // instead.
  if (openError != 0) return fail(LoadFailure::kNotLoadable, 0, "cannot load module " + Quoted(path) + ": " + damage);
  if (!damage.empty())
    return fail(LoadFailure::kNotLoadable, 0, Quoted(path) + " is not a loadable library: " + damage);

  // A bare name would send dlopen searching the library path instead of opening this file.
  const std::string openPath = path.find('/') == std::string::npos ? "./" + path : path;
  // Clears any earlier error, so the dlerror after a failed dlopen reports this call.
  dlerror();
  // RTLD_NOW resolves all symbols at once, so missing dependencies fail here rather than at the
  // first call. RTLD_LOCAL keeps the module's symbols out of the global namespace.
  void* library = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = dlerror();
    return fail(LoadFailure::kNotLoadable, 0,
                Quoted(path) + " is not a loadable library: " + (why ? why : "unknown reason"));
  }

  EntryPoints entries;
  std::string missing;
  auto find = [&](auto& slot, const char* name) {
    // Each slot is cast to its own function-pointer type. All seven names are looked up before
    // failing, so the message lists every missing one, such as "ACFStartup, ACFShutdown".
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(library, name));
    if (!slot) missing += (missing.empty() ? "" : ", ") + std::string(name);
  };
  find(entries.registerPlugin, "ACFRegisterPlugin");
  find(entries.getClassFactory, "ACFGetClassFactory");
  find(entries.canUnloadNow, "ACFCanUnloadNow");
  find(entries.getSDKVersion, "ACFGetSDKVersion");
  find(entries.registerComponent, "ACFRegisterComponent");
  find(entries.startup, "ACFStartup");
  find(entries.shutdown, "ACFShutdown");
  if (!missing.empty()) {
    // No Module exists yet, so the library is closed here directly.
    dlclose(library);
    return fail(LoadFailure::kForeignModule, 0, Quoted(path) + " is a foreign module: it does not export " + missing);
  }

  std::unique_ptr<Module> module(new Module(path, library, entries, services));
  // A failing version query is recorded as 0.
  if (entries.getSDKVersion(&module->mSdkVersion) != ACF_OK) module->mSdkVersion = 0;

  const ACFRESULT started = entries.startup(&services);
  // Returning null destroys module. mStarted is still false, so the destructor skips shutdown and
  // only asks whether the library can be closed.
  if (started != ACF_OK)
    return fail(LoadFailure::kStartupFailed, started,
                "start-up of " + Quoted(path) + " failed with code " + ResultText(started));
  module->mStarted = true;

  const AAX_Result registered = module->Register();
  // mStarted is true by now, so destroying the module on return runs shutdown before the unload
  // check.
  if (registered != AAX_SUCCESS)
    return fail(LoadFailure::kRegistrationFailed, registered,
                "registration of " + Quoted(path) + " failed with code " + ResultText(registered));
  return module;
}

AAX_Result Module::Register() {
  IACFUnknown* definition = nullptr;
  const ACFRESULT result = mEntries.registerPlugin(&mServices, &definition);
  // When there is no definition, even a success code counts as a failure, reported as
  // AAX_ERROR_NULL_OBJECT.
  if (!definition) return result != ACF_OK ? result : AAX_ERROR_NULL_OBJECT;

  void* found = nullptr;
  AAX_Result read = AAX_ERROR_NULL_OBJECT;
  // A definition without the description interface leaves read at AAX_ERROR_NULL_OBJECT.
  // mDescription is replaced only when the whole read succeeds.
  if (definition->QueryInterface(IID_IAAXDescriptionV1, &found) == ACF_OK && found) {
    auto* description = static_cast<AAX_IACFDescription*>(found);
    ModuleDescription snapshot;
    read = ReadDescription(*description, &snapshot);
    if (read == AAX_SUCCESS) mDescription = std::move(snapshot);
    description->Release();
  }
  definition->Release();
  // The registration code takes precedence over the read's code, and both objects are released
  // before either code is returned.
  if (result != ACF_OK) return result;
  return read;
}

Module::~Module() {
  // Shutdown comes before the unload check and receives the same services that start-up received.
  if (mStarted) mEntries.shutdown(&mServices);
  CloseLibraryIfUnloadable();
}

void Module::CloseLibraryIfUnloadable() {
  // The handle is set to null whether or not the library was closed.
  if (mLibrary && CanUnloadNow()) dlclose(mLibrary);
  mLibrary = nullptr;
}

bool Module::CanUnloadNow() const { return mEntries.canUnloadNow(nullptr) == ACF_OK; }

ACFRESULT Module::GetClassFactory(uint32_t effectIndex, int32_t procId, IACFClassFactory** factory) const {
  if (!factory) return ACF_E_INVALIDARG;
  *factory = nullptr;
  const acfCLSID clsid = ACFProcClassID(effectIndex, procId);
  void* found = nullptr;
  // *factory was set to null above, so it stays null on every failure path; a success with no
  // object becomes ACF_E_FAIL.
  const ACFRESULT result = mEntries.getClassFactory(&mServices, &clsid, &IID_IACFClassFactory, &found);
  if (result != ACF_OK) return result;
  if (!found) return ACF_E_FAIL;
  *factory = static_cast<IACFClassFactory*>(found);
  return ACF_OK;
}

}  // namespace tarnivo::host
