#include "sdk/plugin_factory.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace olventra::vst3 {

using namespace Steinberg;

namespace {

// Decodes one code point from UTF-8; advances `text`. Malformed sequences yield U+FFFD and
// consume one byte.
char32_t decodeUtf8(const unsigned char*& text)
{
    const unsigned char lead = *text++;
    if (lead < 0x80)
        return lead;
    int extra = 0;
    char32_t codePoint = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        codePoint = lead & 0x07;
    } else {
        return U'\uFFFD';
    }
    const unsigned char* cursor = text;
    for (int i = 0; i < extra; ++i) {
        if ((cursor[i] & 0xC0) != 0x80)
            return U'\uFFFD';
        codePoint = (codePoint << 6) | (cursor[i] & 0x3F);
    }
    static constexpr char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
    if (codePoint < smallest[extra] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return U'\uFFFD';
    text = cursor + extra;
    return codePoint;
}

} // namespace

void copyUtf8ToUtf16(const char* source, char16* target, int capacity)
{
    if (target == nullptr || capacity <= 0)
        return;
    int used = 0;
    if (source != nullptr) {
        auto text = reinterpret_cast<const unsigned char*>(source);
        while (*text != 0) {
            const char32_t codePoint = decodeUtf8(text);
            const int units = codePoint > 0xFFFF ? 2 : 1;
            if (used + units > capacity - 1)
                break;
            if (units == 2) {
                const char32_t offset = codePoint - 0x10000;
                target[used++] = static_cast<char16>(0xD800 + (offset >> 10));
                target[used++] = static_cast<char16>(0xDC00 + (offset & 0x3FF));
            } else {
                target[used++] = static_cast<char16>(codePoint);
            }
        }
    }
    std::fill(target + used, target + capacity, char16{0});
}

PluginFactory::PluginFactory(const PFactoryInfo& factoryInfo) : factoryInfo_(factoryInfo) {}

PluginFactory::~PluginFactory()
{
    if (FUnknown* context = hostContext_.exchange(nullptr))
        context->release();
    if (onDestroyed_ != nullptr)
        onDestroyed_(this);
}

bool PluginFactory::registerClass(const ClassDescription& description)
{
    if (description.create == nullptr)
        return false;
    for (const ClassDescription& existing : classes_) {
        if (FUnknownPrivate::iidEqual(existing.info.cid, description.info.cid))
            return false;
    }
    classes_.push_back(description);
    return true;
}

bool PluginFactory::addRefIfAlive()
{
    uint32 count = references_.load();
    while (count != 0) {
        if (references_.compare_exchange_weak(count, count + 1))
            return true;
    }
    return false;
}

const ClassDescription* PluginFactory::find(int32 index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= classes_.size())
        return nullptr;
    return &classes_[static_cast<std::size_t>(index)];
}

tresult PLUGIN_API PluginFactory::getFactoryInfo(PFactoryInfo* info)
{
    if (info == nullptr)
        return kInvalidArgument;
    *info = factoryInfo_;
    return kResultOk;
}

int32 PLUGIN_API PluginFactory::countClasses()
{
    return static_cast<int32>(classes_.size());
}

tresult PLUGIN_API PluginFactory::getClassInfo(int32 index, PClassInfo* info)
{
    const ClassDescription* entry = find(index);
    if (info == nullptr || entry == nullptr)
        return kInvalidArgument;
    *info = PClassInfo{};
    std::memcpy(info->cid, entry->info.cid, sizeof(TUID));
    info->cardinality = entry->info.cardinality;
    std::memcpy(info->category, entry->info.category, sizeof(info->category));
    std::memcpy(info->name, entry->info.name, sizeof(info->name));
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::getClassInfo2(int32 index, PClassInfo2* info)
{
    const ClassDescription* entry = find(index);
    if (info == nullptr || entry == nullptr)
        return kInvalidArgument;
    *info = entry->info;
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
    const ClassDescription* entry = find(index);
    if (info == nullptr || entry == nullptr)
        return kInvalidArgument;
    const PClassInfo2& source = entry->info;
    *info = PClassInfoW{};
    std::memcpy(info->cid, source.cid, sizeof(TUID));
    info->cardinality = source.cardinality;
    std::memcpy(info->category, source.category, sizeof(info->category));
    info->classFlags = source.classFlags;
    std::memcpy(info->subCategories, source.subCategories, sizeof(info->subCategories));
    // The 8-bit fields are terminated by construction; a copy bounded by their size keeps that.
    auto bounded = [](const char8* field, std::size_t size) { return std::string(field, strnlen(field, size)); };
    copyUtf8ToUtf16(bounded(source.name, sizeof(source.name)).c_str(), info->name, PClassInfo::kNameSize);
    copyUtf8ToUtf16(bounded(source.vendor, sizeof(source.vendor)).c_str(), info->vendor, PClassInfoW::kVendorSize);
    copyUtf8ToUtf16(bounded(source.version, sizeof(source.version)).c_str(), info->version, PClassInfoW::kVersionSize);
    copyUtf8ToUtf16(bounded(source.sdkVersion, sizeof(source.sdkVersion)).c_str(), info->sdkVersion,
                    PClassInfoW::kVersionSize);
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::createInstance(FIDString cid, FIDString iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    *obj = nullptr;
    if (cid == nullptr || iid == nullptr)
        return kInvalidArgument;
    const ClassDescription* entry = nullptr;
    for (const ClassDescription& candidate : classes_) {
        if (FUnknownPrivate::iidEqual(candidate.info.cid, cid)) {
            entry = &candidate;
            break;
        }
    }
    if (entry == nullptr)
        return kNoInterface;

    FUnknown* instance = nullptr;
    try {
        instance = entry->create(entry->context);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    } catch (...) {
        return kInternalError;
    }
    if (instance == nullptr)
        return kOutOfMemory;

    // The creation reference is ours; the caller keeps only what queryInterface added.
    void* requested = nullptr;
    const tresult found = instance->queryInterface(iid, &requested);
    instance->release();
    if (found != kResultOk || requested == nullptr)
        return kNoInterface;
    *obj = requested;
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::setHostContext(FUnknown* context)
{
    if (context != nullptr)
        context->addRef();
    if (FUnknown* previous = hostContext_.exchange(context))
        previous->release();
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPluginFactory::iid) ||
        FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid) || FUnknownPrivate::iidEqual(iid, IPluginFactory3::iid)) {
        addRef();
        *obj = static_cast<IPluginFactory3*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API PluginFactory::addRef()
{
    return references_.fetch_add(1) + 1;
}

uint32 PLUGIN_API PluginFactory::release()
{
    const uint32 remaining = references_.fetch_sub(1) - 1;
    if (remaining == 0)
        delete this;
    return remaining;
}

} // namespace olventra::vst3
