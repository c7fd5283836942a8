// Replays a call record written by the playground page (web/zorvane.js, formatLog) against the
// native shared library, the way any host calls it: DllGetClassObject, CreateInstance,
// QueryInterface, then the recorded methods with the recorded arguments and buffers.
//
// Prints one line per replayed call, "hr NAME", and then "target ID HEX" for every target
// buffer, so a test can compare results and pixels with what the page got from the WebAssembly
// build. Exit status 2 on a record it cannot read.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "zorvane/zorvane.h"
#include "zorvane_abi_calls.h"
#include "zorvane_result_names.h"

// Rebuilds a recorded session line by line and prints what the library answers. Replay creates one
// texture object, keeps the buffers by their number and turns each call line into an Arguments
// object. CallOn is tried for one interface after another until one recognises the name; it finds
// the method in the call table, which fetches inputs and output slots from a RecordedSource. The
// target buffers are printed after the last call, so they show the final pixels. Failures are
// thrown and end in main as exit status 2.
extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** result);

namespace {

using zorvane::Rect;

// Not a std::exception, so main catches it separately from what std::stoi and std::stoul throw.
struct Failure {
    std::string message;
};

const char* HresultName(HRESULT hr)
{
    for (const zorvane::ResultName& n : zorvane::kResultNames) {
        if (n.code == static_cast<std::uint32_t>(hr)) return n.name;
    }
    return "other";
}

std::vector<std::uint8_t> FromHex(const std::string& hex)
{
    if (hex.size() % 2 != 0) throw Failure {"odd hex length"};
    std::vector<std::uint8_t> bytes(hex.size() / 2);
    // Two digits make one byte: "0aff" becomes 10 and 255. std::stoul throws when no number can be
    // read, and main reports that too.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    return bytes;
}

// The arguments of one call: 32-bit numbers, buffer addresses and rectangles.
class Arguments {
public:
    Arguments(std::istringstream& in, std::map<int, std::vector<std::uint8_t>>& buffers)
    {
        std::string word;
        // The arguments end at "->" or at the end of the line. What follows the arrow is left
        // unread.
        while (in >> word && word != "->") {
            Arg arg;
            if (word == "null") {
                arg.pointer = nullptr;
                arg.isPointer = true;
            } else if (word[0] == '@') {
                const auto found = buffers.find(std::stoi(word.substr(1)));
                if (found == buffers.end()) throw Failure {"unknown buffer " + word};
                // Points into the vector kept in the map, so a call writes straight into the
                // stored buffer. The address holds until a later line with the same id replaces
                // that buffer.
                arg.pointer = found->second.data();
                arg.isPointer = true;
            } else if (word == "rect") {
                // A rectangle takes four more words but counts as one argument, so "7 rect 0 0 8 8
                // 3" has the number 3 at index 2.
                arg.isRect = true;
                in >> arg.rect.left >> arg.rect.top >> arg.rect.right >> arg.rect.bottom;
            } else {
                // Unsigned values (colours, byte counts) are recorded as such; both forms fit 32 bits.
                arg.number = static_cast<std::int32_t>(static_cast<std::uint32_t>(std::stoll(word)));
            }
            args_.push_back(arg);
        }
    }

    std::int32_t Int(std::size_t i) const { return At(i).number; }
    // A recorded 4294967295 is stored as -1 and comes back here as 4294967295.
    std::uint32_t Uint(std::size_t i) const { return static_cast<std::uint32_t>(At(i).number); }
    void* Ptr(std::size_t i) const
    {
        if (!At(i).isPointer) throw Failure {"argument " + std::to_string(i) + " is not a buffer"};
        return At(i).pointer;
    }
    // Anything but a rectangle, "null" included, becomes a null pointer.
    const Rect* RectAt(std::size_t i) const { return At(i).isRect ? &At(i).rect : nullptr; }

private:
    struct Arg {
        std::int32_t number = 0;
        void* pointer = nullptr;
        bool isPointer = false;
        bool isRect = false;
        Rect rect {};
    };
    const Arg& At(std::size_t i) const
    {
        if (i >= args_.size()) throw Failure {"too few arguments"};
        return args_[i];
    }
    std::vector<Arg> args_;
};

// The recorded arguments as a call table's source (zorvane_abi_calls.h): inputs by their
// place among the inputs, outputs into storage of its own.
class RecordedSource {
public:
    explicit RecordedSource(const Arguments& a) : a_(a) {}
    std::int32_t Int(std::size_t k) const { return a_.Int(k); }
    std::uint32_t Uint(std::size_t k) const { return a_.Uint(k); }
    const void* InputBuffer(std::size_t k) const { return a_.Ptr(k); }
    void* TargetBuffer(std::size_t k) const { return a_.Ptr(k); }
    const Rect* InRect(std::size_t k) const { return a_.RectAt(k); }
    std::int32_t* OutInt() { return &ints_[Next()]; }
    std::uint32_t* OutUint() { return &uints_[Next()]; }
    Rect* OutRect() { return &rect_; }

private:
    // One counter serves both arrays, so a call may have eight integer outputs in all. CallOn
    // makes a new source for each call, which starts the count at zero.
    std::size_t Next()
    {
        if (outs_ == kOuts) throw Failure {"more outputs than the replay keeps"};
        return outs_++;
    }
    static constexpr std::size_t kOuts = 8;
    const Arguments& a_;
    std::int32_t ints_[kOuts] = {};
    std::uint32_t uints_[kOuts] = {};
    Rect rect_ {};
    std::size_t outs_ = 0;
};

// The interface pointers of the texture, each asked for on its first call.
struct Faces {
    IUnknown* texture = nullptr;
    std::map<std::string, IUnknown*> held;
    // Releases what is still held when an exception leaves Replay early. After a normal run the
    // map is already empty.
    ~Faces()
    {
        for (auto& face : held) face.second->Release();
    }
};

template <class I>
bool CallOn(Faces& faces, const std::string& iface, const std::string& method, const Arguments& args, HRESULT& hr)
{
    using Table = zorvane::abi::Calls<I>;
    if (iface != Table::kName) return false;
    // The first call on an interface inserts a null entry for QueryInterface to fill; later calls
    // reuse the pointer.
    IUnknown*& held = faces.held[iface];
    if (held == nullptr && faces.texture->QueryInterface(Table::Iid(), reinterpret_cast<void**>(&held)) != S_OK) {
        // The null entry has to go before the throw, since the destructor of Faces calls Release
        // on every entry.
        faces.held.erase(iface);
        throw Failure {"no " + iface};
    }
    for (int m = 0; m < Table::kMethods; ++m) {
        if (method != Table::kMethodNames[m]) continue;
        if (!Table::kReturnsHresult[m]) throw Failure {iface + "::" + method + " returns no HRESULT to replay"};
        RecordedSource source(args);
        hr = static_cast<HRESULT>(Table::Call(static_cast<I*>(held), m, source));
        return true;
    }
    // The interface matched, so no other one is tried: an unknown method ends the replay.
    throw Failure {iface + " has no method " + method};
}

int Replay(std::istream& in)
{
    IClassFactory* factory = nullptr;
    if (DllGetClassObject(zorvane::CLSID_Zorvane, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK) {
        throw Failure {"DllGetClassObject failed"};
    }
    IUnknown* texture = nullptr;
    const HRESULT made = factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&texture));
    // Released before made is checked, so the factory is let go when CreateInstance fails too.
    factory->Release();
    if (made != S_OK) throw Failure {"CreateInstance failed"};

    Faces faces;
    faces.texture = texture;
    std::map<int, std::vector<std::uint8_t>> buffers;
    std::vector<int> targets;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string first;
        fields >> first;
        if (first == "buffer" || first == "target") {
            int id = 0;
            std::size_t size = 0;
            fields >> id >> size;
            std::vector<std::uint8_t> bytes(size, 0);
            if (first == "buffer") {
                std::string hex;
                fields >> hex;
                bytes = FromHex(hex);
                if (bytes.size() != size) throw Failure {"buffer " + std::to_string(id) + " has the wrong size"};
            } else {
                targets.push_back(id);
            }
            buffers[id] = std::move(bytes);
            continue;
        }
        std::string method;
        fields >> method;
        const Arguments args(fields, buffers);
        HRESULT hr = E_FAIL;
        bool called = false;
// Once one interface has taken the line, called short-circuits the rest, so a line is replayed
// once.
#define ZORVANE_REPLAY_ON(I) called = called || CallOn<zorvane::I>(faces, first, method, args, hr);
        ZORVANE_ABI_INTERFACES(ZORVANE_REPLAY_ON)
#undef ZORVANE_REPLAY_ON
        if (!called) throw Failure {"cannot read: " + line};
        // A failing result is printed like any other and does not stop the replay.
        std::printf("hr %s\n", HresultName(hr));
    }
    for (const int id : targets) {
        std::printf("target %d ", id);
        for (const std::uint8_t b : buffers[id]) std::printf("%02x", b);
        std::printf("\n");
    }
    // The map is cleared after these releases so that the destructor of Faces does not release the
    // pointers a second time.
    for (auto& face : faces.held) face.second->Release();
    faces.held.clear();
    texture->Release();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        if (argc != 2) throw Failure {"usage: zorvane-replay-calls RECORD (- for standard input)"};
        if (std::strcmp(argv[1], "-") == 0) return Replay(std::cin);
        std::ifstream file(argv[1]);
        if (!file) throw Failure {std::string("cannot open ") + argv[1]};
        return Replay(file);
    } catch (const Failure& f) {
        std::fprintf(stderr, "zorvane-replay-calls: %s\n", f.message.c_str());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zorvane-replay-calls: %s\n", e.what());
        return 2;
    }
}
