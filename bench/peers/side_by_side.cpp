// Side-by-side cost of OLVENTRA (through its VST 3 bundle, as a host runs it) and the open LV2
// compressors installed on this machine, on the same signal with the same settings. Rounds are
// interleaved so that machine noise hits every plug-in alike; the median ns per frame is printed
// with the ratio to OLVENTRA. Before timing, each plug-in must show that it compresses: more than
// 3 dB of gain reduction, or a static slope well below 1. A plug-in that is missing or idle is
// reported and left out, never timed.
//
//   side_by_side --bundle path/OLVENTRA.vst3 [--rounds N]

#include "hosting/parameter_changes.h"
#include "hosting/plugin_instance.h"
#include "hosting/plugin_module.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kBlocksPerRound = 96; // about one second of audio per plug-in and round

// --- Signals ----------------------------------------------------------------------------------

struct Stereo {
    std::vector<float> left, right;
};

// Uniform white noise peaking at -6 dBFS, independent in each channel.
Stereo noise(int frames)
{
    Stereo s{std::vector<float>(static_cast<std::size_t>(frames)),
             std::vector<float>(static_cast<std::size_t>(frames))};
    std::uint64_t state = 0x2545f4914f6cdd1dull;
    auto next = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) * 0x1.0p-52 - 1.0;
    };
    for (std::size_t i = 0; i < s.left.size(); ++i) {
        s.left[i] = static_cast<float>(0.5 * next());
        s.right[i] = static_cast<float>(0.5 * next());
    }
    return s;
}

// Music-like: a few partials under a slow swell and a beat, peaking near -3 dBFS.
Stereo music(int frames)
{
    Stereo s{std::vector<float>(static_cast<std::size_t>(frames)),
             std::vector<float>(static_cast<std::size_t>(frames))};
    for (int n = 0; n < frames; ++n) {
        const double t = n / kRate;
        const double swell = 0.25 + 0.45 * std::fabs(std::sin(t * 1.7));
        const double beat = std::exp(-std::fmod(t, 0.5) * 12.0);
        s.left[static_cast<std::size_t>(n)] =
            static_cast<float>(swell * (0.5 * std::sin(t * 2 * M_PI * 110.0) + 0.3 * std::sin(t * 2 * M_PI * 440.0)) +
                               0.2 * beat * std::sin(t * 2 * M_PI * 60.0));
        s.right[static_cast<std::size_t>(n)] =
            static_cast<float>(swell * (0.5 * std::sin(t * 2 * M_PI * 165.0) + 0.2 * std::sin(t * 2 * M_PI * 660.0)) +
                               0.2 * beat * std::sin(t * 2 * M_PI * 60.0));
    }
    return s;
}

// --- Plug-ins ---------------------------------------------------------------------------------

class Compressor
{
public:
    virtual ~Compressor() = default;
    virtual const std::string& name() const = 0;
    // One block, at most kBlock frames.
    virtual void run(const float* inL, const float* inR, float* outL, float* outR, int frames) = 0;
};

// OLVENTRA through its bundle: module entry points, factory, both halves, processing set-up.
class Olventra final : public Compressor
{
public:
    explicit Olventra(const std::string& bundle)
        : module_(olventra::hosting::PluginModule::load(bundle)),
          plugin_(std::make_unique<olventra::hosting::PluginInstance>(*module_))
    {
        plugin_->setupProcessing(kRate, kBlock, Steinberg::Vst::kSample32, Steinberg::Vst::kRealtime);
        plugin_->setActive(true);
        plugin_->setProcessing(true);
        in_.numChannels = 2;
        in_.channelBuffers32 = inPointers_;
        out_.numChannels = 2;
        out_.channelBuffers32 = outPointers_;
        data_.processMode = Steinberg::Vst::kRealtime;
        data_.symbolicSampleSize = Steinberg::Vst::kSample32;
        data_.numInputs = 1;
        data_.numOutputs = 1;
        data_.inputs = &in_;
        data_.outputs = &out_;
        data_.inputParameterChanges = &changes_;
        // Threshold -30 dB, 4:1, knee 0; attack 10 ms and release 100 ms are the defaults.
        changes_.add(0, 0, 50.0 / 80.0);
        changes_.add(1, 0, 3.0 / 39.0);
        changes_.add(2, 0, 0.0);
    }
    ~Olventra() override { plugin_.reset(); }

    const std::string& name() const override { return name_; }

    void run(const float* inL, const float* inR, float* outL, float* outR, int frames) override
    {
        inPointers_[0] = const_cast<float*>(inL);
        inPointers_[1] = const_cast<float*>(inR);
        outPointers_[0] = outL;
        outPointers_[1] = outR;
        data_.numSamples = frames;
        plugin_->processor()->process(data_);
        changes_.clear(); // the settings arrive with the first block
    }

private:
    std::string name_ = "OLVENTRA";
    std::unique_ptr<olventra::hosting::PluginModule> module_;
    std::unique_ptr<olventra::hosting::PluginInstance> plugin_;
    olventra::hosting::ParameterChanges changes_{4, 4};
    float* inPointers_[2] = {};
    float* outPointers_[2] = {};
    Steinberg::Vst::AudioBusBuffers in_{};
    Steinberg::Vst::AudioBusBuffers out_{};
    Steinberg::Vst::ProcessData data_{};
};

// The URID map feature most LV2 plug-ins ask for.
class UridMap
{
public:
    UridMap()
    {
        map_.handle = this;
        map_.map = [](LV2_URID_Map_Handle handle, const char* uri) -> LV2_URID {
            auto& ids = static_cast<UridMap*>(handle)->ids_;
            const auto found = ids.find(uri);
            if (found != ids.end())
                return found->second;
            const auto id = static_cast<LV2_URID>(ids.size() + 1);
            ids.emplace(uri, id);
            return id;
        };
        feature_.URI = LV2_URID__map;
        feature_.data = &map_;
    }
    const LV2_Feature* feature() const { return &feature_; }
    LV2_URID map(const char* uri) const { return map_.map(map_.handle, uri); }

private:
    std::map<std::string, LV2_URID> ids_;
    LV2_URID_Map map_{};
    LV2_Feature feature_{};
};

// What a peer needs: its URI, the symbols of its stereo audio ports, and control values by symbol
// in the plug-in's own units.
struct PeerSetup {
    std::string name;
    std::string uri;
    std::vector<std::string> audioIn;  // left, right
    std::vector<std::string> audioOut; // left, right
    std::vector<std::pair<std::string, float>> controls;
};

class Lv2Peer final : public Compressor
{
public:
    Lv2Peer(LilvWorld* world, const LilvPlugin* plugin, const PeerSetup& setup, const UridMap& urids) : setup_(setup)
    {
        // Block-size options, which some plug-ins refuse to start without.
        const LV2_URID intType = urids.map(LV2_ATOM__Int);
        const LV2_URID floatType = urids.map(LV2_ATOM__Float);
        options_ = {{
            {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__minBlockLength), sizeof(std::int32_t), intType,
             &blockLength_},
            {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof(std::int32_t), intType,
             &blockLength_},
            {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__nominalBlockLength), sizeof(std::int32_t), intType,
             &blockLength_},
            {LV2_OPTIONS_INSTANCE, 0, urids.map("http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof(float),
             floatType, &sampleRate_},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
        }};
        optionsFeature_ = {LV2_OPTIONS__options, options_.data()};
        boundedFeature_ = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
        const LV2_Feature* features[] = {urids.feature(), &optionsFeature_, &boundedFeature_, nullptr};
        instance_ = lilv_plugin_instantiate(plugin, kRate, features);
        if (instance_ == nullptr)
            return;
        const std::uint32_t ports = lilv_plugin_get_num_ports(plugin);
        controls_.assign(ports, 0.0f);
        scratch_.assign(static_cast<std::size_t>(ports) * kBlock, 0.0f);
        std::vector<float> defaults(ports, 0.0f);
        lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
        LilvNode* audio = lilv_new_uri(world, LV2_CORE__AudioPort);
        LilvNode* control = lilv_new_uri(world, LV2_CORE__ControlPort);
        LilvNode* output = lilv_new_uri(world, LV2_CORE__OutputPort);
        for (std::uint32_t i = 0; i < ports; ++i) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
            const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
            if (lilv_port_is_a(plugin, port, control)) {
                controls_[i] = std::isnan(defaults[i]) ? 0.0f : defaults[i];
                for (const auto& [name, value] : setup.controls)
                    if (name == symbol)
                        controls_[i] = value;
                lilv_instance_connect_port(instance_, i, &controls_[i]);
            } else if (lilv_port_is_a(plugin, port, audio)) {
                const bool out = lilv_port_is_a(plugin, port, output);
                const auto& list = out ? setup.audioOut : setup.audioIn;
                const auto at = std::find(list.begin(), list.end(), symbol);
                if (at != list.end())
                    audioPorts_.push_back({i, out, static_cast<int>(at - list.begin())});
                else // side chains and extra outputs get silence or a scratch buffer
                    lilv_instance_connect_port(instance_, i, &scratch_[static_cast<std::size_t>(i) * kBlock]);
            } else {
                // Atom ports (UI messages): an empty input sequence, room for output.
                atoms_.push_back({i, lilv_port_is_a(plugin, port, output), std::vector<std::uint64_t>(1024)});
            }
        }
        lilv_node_free(audio);
        lilv_node_free(control);
        lilv_node_free(output);
        sequenceType_ = urids.map(LV2_ATOM__Sequence);
        chunkType_ = urids.map(LV2_ATOM__Chunk);
        for (AtomPort& a : atoms_) {
            resetAtom(a);
            lilv_instance_connect_port(instance_, a.index, a.buffer.data());
        }
        if (audioPorts_.size() != 4) {
            lilv_instance_free(instance_);
            instance_ = nullptr;
            return;
        }
        lilv_instance_activate(instance_);
    }
    ~Lv2Peer() override
    {
        if (instance_ != nullptr) {
            lilv_instance_deactivate(instance_);
            lilv_instance_free(instance_);
        }
    }
    bool ready() const { return instance_ != nullptr; }
    const std::string& name() const override { return setup_.name; }

    void run(const float* inL, const float* inR, float* outL, float* outR, int frames) override
    {
        for (const AudioPort& p : audioPorts_) {
            float* buffer = p.output ? (p.channel == 0 ? outL : outR) : const_cast<float*>(p.channel == 0 ? inL : inR);
            lilv_instance_connect_port(instance_, p.index, buffer);
        }
        for (AtomPort& a : atoms_)
            resetAtom(a);
        lilv_instance_run(instance_, static_cast<std::uint32_t>(frames));
    }

private:
    struct AudioPort {
        std::uint32_t index;
        bool output;
        int channel;
    };
    struct AtomPort {
        std::uint32_t index;
        bool output;
        std::vector<std::uint64_t> buffer; // 8-byte aligned
    };

    // An input is an empty sequence; an output offers its whole capacity, as LV2 hosts do.
    void resetAtom(AtomPort& a) const
    {
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(a.buffer.data());
        if (a.output) {
            seq->atom.size = static_cast<std::uint32_t>(a.buffer.size() * sizeof(std::uint64_t) - sizeof(LV2_Atom));
            seq->atom.type = chunkType_;
        } else {
            seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
            seq->atom.type = sequenceType_;
            seq->body.unit = 0;
            seq->body.pad = 0;
        }
    }
    PeerSetup setup_;
    std::int32_t blockLength_ = kBlock;
    float sampleRate_ = static_cast<float>(kRate);
    std::array<LV2_Options_Option, 5> options_{};
    LV2_Feature optionsFeature_{};
    LV2_Feature boundedFeature_{};
    LilvInstance* instance_ = nullptr;
    std::vector<float> controls_;
    std::vector<float> scratch_;
    std::vector<AudioPort> audioPorts_;
    std::vector<AtomPort> atoms_;
    LV2_URID sequenceType_ = 0;
    LV2_URID chunkType_ = 0;
};

// --- Measuring --------------------------------------------------------------------------------

double rms(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// Renders a signal through a plug-in; returns the output's left channel.
std::vector<float> render(Compressor& c, const Stereo& in)
{
    const int frames = static_cast<int>(in.left.size());
    std::vector<float> outL(in.left.size()), outR(in.left.size());
    for (int at = 0; at < frames; at += kBlock) {
        const int n = std::min(kBlock, frames - at);
        c.run(&in.left[static_cast<std::size_t>(at)], &in.right[static_cast<std::size_t>(at)],
              &outL[static_cast<std::size_t>(at)], &outR[static_cast<std::size_t>(at)], n);
    }
    return outL;
}

// Gain reduction in dB on loud noise, and the static slope between -6 and -16 dBFS noise, over the
// second half of two seconds. A plug-in passes with > 3 dB reduction or a slope below 0.7.
bool compresses(Compressor& c, double& reductionDb, double& slope)
{
    Stereo loud = noise(96000);
    Stereo soft = loud;
    for (std::size_t i = 0; i < soft.left.size(); ++i) {
        soft.left[i] *= 0.316227766f;
        soft.right[i] *= 0.316227766f;
    }
    const std::vector<float> outLoud = render(c, loud);
    const std::vector<float> outSoft = render(c, soft);
    const double inLoud = rms(loud.left, 48000, 96000), inSoft = rms(soft.left, 48000, 96000);
    const double yLoud = rms(outLoud, 48000, 96000), ySoft = rms(outSoft, 48000, 96000);
    if (!(yLoud > 0.0 && ySoft > 0.0))
        return false;
    reductionDb = 20.0 * std::log10(inLoud / yLoud);
    slope = std::log10(yLoud / ySoft) / std::log10(inLoud / inSoft);
    return reductionDb > 3.0 || slope < 0.7;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    std::string bundle;
    int rounds = 31;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--bundle") == 0)
            bundle = argv[i + 1];
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(3, std::atoi(argv[i + 1]));
    }
    if (bundle.empty()) {
        std::fprintf(stderr, "usage: side_by_side --bundle path/OLVENTRA.vst3 [--rounds N]\n");
        return 2;
    }

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    const LilvPlugins* all = lilv_world_get_all_plugins(world);
    UridMap urids;

    // Threshold -30 dB, 4:1, attack 10 ms, release 100 ms in each plug-in's own units; makeup 0.
    const std::vector<PeerSetup> setups = {
        {"x42 darc",
         "http://gareus.org/oss/lv2/darc#stereo",
         {"inL", "inR"},
         {"outL", "outR"},
         {{"threshold", -30.0f},
          {"Ratio", 0.75f},
          {"attack", 0.01f},
          {"release", 0.1f},
          {"hold", 0.0f},
          {"inputgain", 0.0f}}},
        {"Calf Compressor",
         "http://calf.sourceforge.net/plugins/Compressor",
         {"in_l", "in_r"},
         {"out_l", "out_r"},
         {{"threshold", 0.0316228f},
          {"ratio", 4.0f},
          {"attack", 10.0f},
          {"release", 100.0f},
          {"makeup", 1.0f},
          {"knee", 1.0f}}},
        {"LSP Compressor Stereo",
         "http://lsp-plug.in/plugins/lv2/compressor_stereo",
         {"in_l", "in_r"},
         {"out_l", "out_r"},
         {{"al", 0.0316228f}, {"cr", 4.0f}, {"at", 10.0f}, {"rt", 100.0f}, {"mk", 1.0f}, {"kn", 1.0f}}},
        {"ZamCompX2",
         "urn:zamaudio:ZamCompX2",
         {"lv2_audio_in_1", "lv2_audio_in_2"},
         {"lv2_audio_out_1", "lv2_audio_out_2"},
         {{"thr", -30.0f}, {"rat", 4.0f}, {"att", 10.0f}, {"rel", 100.0f}, {"mak", 0.0f}, {"kn", 0.0f}}},
    };

    std::vector<std::unique_ptr<Compressor>> plugins;
    try {
        plugins.push_back(std::make_unique<Olventra>(bundle));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "OLVENTRA could not be loaded: %s\n", e.what());
        return 1;
    }
    for (const PeerSetup& setup : setups) {
        LilvNode* uri = lilv_new_uri(world, setup.uri.c_str());
        const LilvPlugin* plugin = lilv_plugins_get_by_uri(all, uri);
        lilv_node_free(uri);
        if (plugin == nullptr) {
            std::printf("%-24s not installed (%s)\n", setup.name.c_str(), setup.uri.c_str());
            continue;
        }
        auto peer = std::make_unique<Lv2Peer>(world, plugin, setup, urids);
        if (!peer->ready()) {
            std::printf("%-24s could not be instantiated with stereo ports\n", setup.name.c_str());
            continue;
        }
        plugins.push_back(std::move(peer));
    }

    // Only plug-ins that really compress are timed.
    std::vector<Compressor*> timed;
    std::printf("%-24s %14s %12s\n", "plug-in", "reduction dB", "slope");
    for (auto& p : plugins) {
        double reduction = 0.0, slope = 1.0;
        const bool ok = compresses(*p, reduction, slope);
        std::printf("%-24s %14.2f %12.3f%s\n", p->name().c_str(), reduction, slope, ok ? "" : "  (idle: not timed)");
        if (ok)
            timed.push_back(p.get());
    }
    if (timed.empty() || timed.front()->name() != "OLVENTRA") {
        std::fprintf(stderr, "OLVENTRA does not compress with the benchmark settings\n");
        return 1;
    }

    const int frames = kBlock * kBlocksPerRound;
    const struct {
        const char* name;
        Stereo signal;
    } signals[] = {{"noise -6 dBFS", noise(frames)}, {"music-like", music(frames)}};
    std::vector<float> outL(static_cast<std::size_t>(frames)), outR(static_cast<std::size_t>(frames));

    for (const auto& s : signals) {
        std::vector<std::vector<double>> perFrame(timed.size());
        for (int round = 0; round < rounds; ++round) {
            for (std::size_t k = 0; k < timed.size(); ++k) {
                // Rotate the order so that no plug-in always runs first or last.
                const std::size_t at = (k + static_cast<std::size_t>(round)) % timed.size();
                Compressor& c = *timed[at];
                const auto start = std::chrono::steady_clock::now();
                for (int b = 0; b < kBlocksPerRound; ++b) {
                    const auto o = static_cast<std::size_t>(b * kBlock);
                    c.run(&s.signal.left[o], &s.signal.right[o], &outL[o], &outR[o], kBlock);
                }
                const auto ns =
                    std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
                perFrame[at].push_back(ns / frames);
            }
        }
        const double ours = median(perFrame[0]);
        std::printf("\n%s, 48 kHz stereo, block %d, %d interleaved rounds\n", s.name, kBlock, rounds);
        std::printf("%-24s %14s %18s\n", "plug-in", "ns per frame", "OLVENTRA / plug-in");
        for (std::size_t k = 0; k < timed.size(); ++k) {
            const double m = median(perFrame[k]);
            std::printf("%-24s %14.2f %18.2f\n", timed[k]->name().c_str(), m, ours / m);
        }
    }
    plugins.clear();
    lilv_world_free(world);
    return 0;
}
