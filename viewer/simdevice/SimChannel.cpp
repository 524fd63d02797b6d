/*
 * Turns a configuration text into simulated detector resources and plays each one as a counting
 * channel whose spectrum grows with wall-clock time. No thread does the counting: Advance measures
 * the time since FSyncNs and hands it to AdvanceBy, which draws the counts, so Counts and the two
 * times are only as fresh as the last Advance. The setters therefore advance under the old
 * settings first, then change them, then save. The constructor restores the state file and catches
 * up on the time since it was written, and the destructor advances and saves once more.
 */
#include "SimChannel.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Save writes these bytes first and Load rejects a file that starts otherwise. A change to the
// order or types of the saved fields needs a new value here, or older files would be read as wrong
// numbers.
constexpr char kMagic[8] = {'S', 'C', 'A', 'R', 'S', 'I', 'M', '1'};
// Bounds the configured channels, the rows of a source file and the size read from a state file,
// so a damaged size cannot make Load allocate a huge buffer.
constexpr std::int32_t kMaxChannels = 32768;

// The system clock rather than a steady one, because the value is stored in the state file and
// compared by a later process. It can jump backwards, which Advance allows for.
std::int64_t WallNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string Trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::string Lower(std::string s)
{
    // Taken as unsigned char because tolower is undefined for negative values, which bytes above
    // 127 can be in a plain char.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string LibraryDir()
{
    // Looking up the address of this very function yields the binary it was linked into, so the
    // folder is the library's and not that of the program that loaded it.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&LibraryDir), &info) && info.dli_fname) {
        std::string path = info.dli_fname;
        const auto slash = path.rfind('/');
        return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    }
    return ".";
}

// A source file: numbers, one channel per line; a line with two numbers (channel, counts) takes the
// second, lines with '=' (a header such as the viewer's text export) are skipped.
bool ReadSourceFile(const std::string& path, std::vector<double>& out, std::string* error)
{
    std::ifstream in(path);
    if (!in) {
        if (error)
            *error = "cannot open the source spectrum " + path;
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line.find('=') != std::string::npos || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::vector<double> values;
        double v = 0;
        while (words >> v)
            values.push_back(v);
        // The last number is the count, so "12 340" gives 340. The channel number does not place
        // it: rows fill channels 0, 1, 2 and so on in file order.
        if (values.empty() || values.size() > 2 || values.back() < 0 || !std::isfinite(values.back())) {
            if (error)
                *error = "the source spectrum " + path + " holds a line that is no count: " + line;
            return false;
        }
        out.push_back(values.back());
        if (out.size() > std::size_t(kMaxChannels)) {
            if (error)
                *error = "the source spectrum " + path + " has more than 32768 channels";
            return false;
        }
    }
    if (out.empty()) {
        if (error)
            *error = "the source spectrum " + path + " holds no counts";
        return false;
    }
    return true;
}

// Once ok is false further writes are skipped, so Save can chain its calls and test the result
// once at the end.
void WriteAll(std::FILE* f, const void* data, std::size_t size, bool& ok)
{
    if (ok && std::fwrite(data, 1, size, f) != size)
        ok = false;
}

// Copies the raw bytes of the object, so width and byte order are the machine's own and Get must
// read with the same type.
template <typename T> void Put(std::FILE* f, const T& v, bool& ok) { WriteAll(f, &v, sizeof v, ok); }

template <typename T> bool Get(std::FILE* f, T& v) { return std::fread(&v, 1, sizeof v, f) == sizeof v; }

} // namespace

std::vector<double> BuiltInSource()
{
    // 0.5 keV per channel: Am-241 59.5 keV, Cs-137 661.7 keV, Co-60 1173.2 and 1332.5 keV over a
    // falling continuum with the Cs-137 Compton edge (477 keV).
    std::vector<double> s(4096);
    struct Line { double Channel, Height; };
    // Channel is energy divided by 0.5 keV: 661.7 keV lies at 1323.4, and the Compton edge below
    // at 477 / 0.5 = 954.
    const Line lines[] = {{119, 900}, {1323.4, 1500}, {2346.4, 420}, {2665, 380}};
    for (int i = 0; i < 4096; ++i) {
        double v = 40 * std::exp(-i / 700.0) + 4;
        if (i < 954)
            v += 12;
        for (const Line& l : lines) {
            // The peaks widen with energy: sigma is about 1.27 channels at 119 and 2.8 at 2665.
            const double sigma = 1.2 + 0.0006 * l.Channel;
            const double z = (i - l.Channel) / sigma;
            v += l.Height * std::exp(-0.5 * z * z);
        }
        s[i] = v;
    }
    return s;
}

std::vector<TSimResource> ParseSimResources(const std::string& text, const std::string& baseDir, std::string* error)
{
    std::vector<TSimResource> out;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    // One bad line discards the whole configuration: the list is emptied and the message carries
    // the current line number.
    auto fail = [&](const std::string& why) {
        if (error)
            *error = "line " + std::to_string(number) + ": " + why;
        out.clear();
        return out;
    };
    while (std::getline(in, line)) {
        ++number;
        line = Trim(line);
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line.front() == '[') {
            // The test for the closing bracket comes first, so a lone "[" fails before size() - 2
            // could wrap around.
            if (line.back() != ']' || Trim(line.substr(1, line.size() - 2)).empty())
                return fail("a resource name in brackets expected");
            TSimResource r;
            r.Name = Trim(line.substr(1, line.size() - 2));
            r.Source = BuiltInSource();
            out.push_back(std::move(r));
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos || out.empty())
            return fail("key = value under a [resource] expected");
        const std::string key = Lower(Trim(line.substr(0, eq)));
        std::string value = Trim(line.substr(eq + 1));
        // A comment needs a space before its hash, so "seed = 5 # test" gives 5 while a file name
        // such as "a#b.txt" stays whole.
        if (const auto hash = value.find(" #"); hash != std::string::npos)
            value = Trim(value.substr(0, hash));
        TSimResource& r = out.back();
        char* end = nullptr;
        if (key == "rate" || key == "deadtime_us") {
            const double v = std::strtod(value.c_str(), &end);
            // Refuses an empty value, trailing text as in "2500/s", and the "inf" and "nan" that
            // strtod accepts.
            if (end == value.c_str() || *end || !std::isfinite(v) || v < 0)
                return fail(key + " must be a number not below 0");
            (key == "rate" ? r.Rate : r.DeadTimeUs) = v;
        } else if (key == "seed") {
            r.Seed = std::strtoull(value.c_str(), &end, 10);
            if (end == value.c_str() || *end)
                return fail("seed must be a whole number");
        } else if (key == "channels") {
            const long v = std::strtol(value.c_str(), &end, 10);
            if (end == value.c_str() || *end || v < 1 || v > kMaxChannels)
                return fail("channels must be 1 to 32768");
            // Acts on the source set so far: 1024 keeps the first 1024 built-in channels, 8192
            // appends empty ones. A later source key replaces the result, length included, so the
            // order of the two keys matters.
            r.Source.resize(std::size_t(v), 0.0);
        } else if (key == "source") {
            std::vector<double> source;
            const std::string path = (!value.empty() && value[0] == '/') ? value : baseDir + "/" + value;
            std::string why;
            if (!ReadSourceFile(path, source, &why))
                return fail(why);
            r.Source = std::move(source);
        } else if (key == "refuse") {
            // Flags are only ever set here, so several refuse lines add up. Empty names between
            // commas are skipped.
            std::istringstream names(value);
            std::string name;
            while (std::getline(names, name, ',')) {
                name = Lower(Trim(name));
                if (name == "lld")
                    r.RefuseLLD = true;
                else if (name == "uld")
                    r.RefuseULD = true;
                else if (name == "amplification")
                    r.RefuseAmplification = true;
                else if (name == "buffersize")
                    r.RefuseBufferSize = true;
                else if (name == "lock")
                    r.FailLock = true;
                else if (name == "run")
                    r.RefuseRun = true;
                else if (!name.empty())
                    return fail("unknown parameter to refuse: " + name);
            }
        } else {
            return fail("unknown key " + key);
        }
    }
    return out;
}

std::vector<TSimResource> LoadSimResources(std::string* error)
{
    const char* env = std::getenv("SCAR_SIM_CONFIG");
    std::string path = env && *env ? env : LibraryDir() + "/SCAR002.cfg";
    std::ifstream in(path);
    if (!in) {
        // A file named by the environment must open, whereas a missing default file falls through
        // to the built-in detector.
        if (env && *env) {
            if (error)
                *error = "cannot open " + path;
            return {};
        }
        TSimResource r;
        r.Name = "Simulated detector";
        r.Source = BuiltInSource();
        return {r};
    }
    std::stringstream text;
    text << in.rdbuf();
    const auto slash = path.rfind('/');
    const std::string baseDir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    std::string why;
    auto out = ParseSimResources(text.str(), baseDir, &why);
    // A file without any resource is no error: the list is empty and *error stays untouched.
    if (!why.empty() && error)
        *error = path + ": " + why;
    return out;
}

std::string SimStatePath(const std::string& resourceName)
{
    std::string dir;
    if (const char* env = std::getenv("SCAR_SIM_STATE"); env && *env) {
        dir = env;
    } else {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        std::string base = runtime && *runtime ? std::string(runtime) : "/tmp/gammasuite-" + std::to_string(getuid());
        ::mkdir(base.c_str(), 0700);
        base += runtime && *runtime ? "/gammasuite" : "";
        ::mkdir(base.c_str(), 0700);
        dir = base + "/scar002";
    }
    ::mkdir(dir.c_str(), 0700);
    // The name as a file name: letters and digits kept, everything else as its hex code.
    std::string file;
    // "Det 1" becomes "Det_201". The underscore itself is written as _5f, so different names
    // cannot share a state file.
    for (unsigned char c : resourceName) {
        if (std::isalnum(c))
            file += char(c);
        else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "_%02x", c);
            file += hex;
        }
    }
    return dir + "/" + file + ".state";
}

// Members are initialised in the order of their declaration, so FResource must stay declared
// before FStatePath and FRng, which read it.
TSimChannel::TSimChannel(TSimResource Resource)
    : FResource(std::move(Resource)), FStatePath(SimStatePath(FResource.Name)), FSyncNs(WallNs()),
      FRng(FResource.Seed)
{
    BufferSize = std::int32_t(FResource.Source.size());
    ULD = BufferSize - 1;
    Counts.assign(std::size_t(BufferSize), 0);
    // Must come last: it overrides the defaults above, which remain when there is no usable file.
    Load();
}

TSimChannel::~TSimChannel()
{
    Advance();
    Save();
}

void TSimChannel::Load()
{
    std::FILE* f = std::fopen(FStatePath.c_str(), "rb");
    if (!f)
        return;
    char magic[8];
    std::uint8_t running = 0;
    std::int32_t lld, uld, amp, size;
    std::int64_t realPreset, livePreset, sync;
    double real, live;
    // The fields are read in exactly the order Save writes them, into locals, so a short file
    // leaves the channel untouched. The size is checked before it is used to allocate.
    bool ok = std::fread(magic, 1, 8, f) == 8 && std::memcmp(magic, kMagic, 8) == 0 && Get(f, running) &&
              Get(f, lld) && Get(f, uld) && Get(f, amp) && Get(f, size) && Get(f, realPreset) &&
              Get(f, livePreset) && Get(f, real) && Get(f, live) && Get(f, sync) && size >= 1 &&
              size <= kMaxChannels;
    std::vector<std::uint32_t> counts;
    if (ok) {
        counts.resize(std::size_t(size));
        ok = std::fread(counts.data(), sizeof(std::uint32_t), counts.size(), f) == counts.size();
    }
    std::fclose(f);
    if (!ok)
        return; // a damaged state file: the channel starts afresh
    Running = running != 0;
    LLD = lld;
    ULD = uld;
    Amplification = amp;
    BufferSize = size;
    RealPresetMs = realPreset;
    LivePresetMs = livePreset;
    RealUs = real;
    LiveUs = live;
    Counts = std::move(counts);
    FSyncNs = sync;
    // Mixing in the saved time gives each reopening its own random stream; with the bare seed
    // every one would repeat the same draws.
    FRng.seed(FResource.Seed ^ std::uint64_t(sync));
    // With FSyncNs restored, this covers the whole time the channel was closed.
    Advance();
}

void TSimChannel::Save() const
{
    // Written beside the target and renamed over it only when complete, so a failed write leaves
    // the previous state in place.
    const std::string tmp = FStatePath + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f)
        return;
    bool ok = true;
    WriteAll(f, kMagic, 8, ok);
    Put(f, std::uint8_t(Running ? 1 : 0), ok);
    Put(f, LLD, ok);
    Put(f, ULD, ok);
    Put(f, Amplification, ok);
    Put(f, BufferSize, ok);
    Put(f, RealPresetMs, ok);
    Put(f, LivePresetMs, ok);
    Put(f, RealUs, ok);
    Put(f, LiveUs, ok);
    Put(f, FSyncNs, ok);
    WriteAll(f, Counts.data(), Counts.size() * sizeof(std::uint32_t), ok);
    // The close stands first so that it happens even after a failed write, and its own failure,
    // such as a full disk at the last flush, counts too.
    ok = (std::fclose(f) == 0) && ok;
    if (ok)
        std::rename(tmp.c_str(), FStatePath.c_str());
    else
        std::remove(tmp.c_str());
}

void TSimChannel::Advance()
{
    const std::int64_t now = WallNs();
    const std::int64_t dtNs = now - FSyncNs;
    // Moved on even while stopped, so idle time is not counted after a later start. If the clock
    // went back, the step is dropped and counting resumes from the new time.
    FSyncNs = now;
    if (!Running || dtNs <= 0)
        return;
    AdvanceBy(double(dtNs) / 1000.0);
}

void TSimChannel::AdvanceBy(double dtUs)
{
    // The window is clipped to both the buffer and the source, which can differ in length, so the
    // indexing below stays in range. If it is empty, no counts are drawn and only the times
    // advance.
    const std::int32_t first = std::max(0, LLD);
    const std::int32_t last = std::min({ULD, BufferSize - 1, std::int32_t(FResource.Source.size()) - 1});
    double total = 0, window = 0;
    for (std::size_t i = 0; i < FResource.Source.size(); ++i) {
        total += FResource.Source[i];
        if (std::int32_t(i) >= first && std::int32_t(i) <= last)
            window += FResource.Source[i];
    }
    const double tau = FResource.DeadTimeUs * 1e-6;
    const double n = total > 0 ? FResource.Rate * window / total : 0; // input rate in the window, 1/s
    // With the default 2500 1/s, 6 us and a full window, n tau is 0.015 and m about 2463 1/s.
    const double m = n / (1 + n * tau);                               // recorded rate, 1/s
    // Presets: stop where the first one is reached (the live time expected over the step).
    bool reached = false;
    if (RealPresetMs > 0 && RealUs + dtUs >= RealPresetMs * 1000.0) {
        // With a preset of 10000 ms, 9999000 us done and a step of 5000 us, only 1000 us are used.
        // The clamp gives a zero step when the preset was already passed, so a restart without
        // Clear stops at once.
        dtUs = std::max(0.0, RealPresetMs * 1000.0 - RealUs);
        reached = true;
    }
    if (LivePresetMs > 0) {
        const double liveLeftUs = LivePresetMs * 1000.0 - LiveUs;
        // Live time is expected to grow by 1 / (1 + n tau) of real time, so one live second takes
        // 1.015 s at the default values. Comparing with the already shortened step lets the
        // earlier preset win. As the draws are random, LiveUs ends near the preset, not exactly on
        // it.
        const double dtForLive = liveLeftUs * (1 + n * tau);
        if (dtForLive <= dtUs) {
            dtUs = std::max(0.0, dtForLive);
            reached = true;
        }
    }
    const double events = m * dtUs * 1e-6;
    double recorded = 0;
    if (events > 0 && window > 0) {
        for (std::int32_t i = first; i <= last; ++i) {
            const double mean = events * FResource.Source[std::size_t(i)] / window;
            // The Poisson distribution requires a mean above zero.
            if (mean <= 0)
                continue;
            std::poisson_distribution<std::int64_t> poisson(mean);
            const std::int64_t k = poisson(FRng);
            // Added in 64 bits and capped, so a full channel stays at 4294967295 instead of
            // wrapping to a small number.
            const std::uint64_t sum = std::uint64_t(Counts[std::size_t(i)]) + std::uint64_t(k);
            Counts[std::size_t(i)] = std::uint32_t(std::min<std::uint64_t>(sum, 0xFFFFFFFFu));
            recorded += double(k);
        }
    }
    RealUs += dtUs;
    // Dead time follows the counts really drawn. In a short step they can exceed it: 2 counts at 6
    // us in 10 us would give -2 us, so the gain is held at 0.
    LiveUs += std::max(0.0, dtUs - recorded * FResource.DeadTimeUs);
    if (reached)
        Running = false;
}

void TSimChannel::SetRunning(bool On)
{
    // Credits the time so far under the old Running value, before it changes.
    Advance();
    Running = On;
    FSyncNs = WallNs();
    Save();
}

void TSimChannel::SetBufferSize(std::int32_t Channels)
{
    Advance();
    BufferSize = Channels;
    // Counts and BufferSize must change together, since AdvanceBy indexes by the latter. Counts in
    // the channels that remain are kept, and new channels start at 0.
    Counts.resize(std::size_t(Channels), 0);
    Save();
}

void TSimChannel::Clear()
{
    // Brings FSyncNs to the present, so time before the clearing is not counted afterwards.
    // Running is not reset: an acquisition goes on from zero unless this step reaches a preset.
    Advance();
    std::fill(Counts.begin(), Counts.end(), 0u);
    RealUs = 0;
    LiveUs = 0;
    Save();
}
