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
#include "zorvane_result_names.h"

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** result);

namespace {

using zorvane::INoiseColor;
using zorvane::INoiseWarp;
using zorvane::Rect;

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
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    return bytes;
}

// The arguments of one call: 32-bit numbers, buffer addresses and rectangles.
class Arguments {
public:
    Arguments(std::istringstream& in, std::map<int, std::vector<std::uint8_t>>& buffers)
    {
        std::string word;
        while (in >> word && word != "->") {
            Arg arg;
            if (word == "null") {
                arg.pointer = nullptr;
                arg.isPointer = true;
            } else if (word[0] == '@') {
                const auto found = buffers.find(std::stoi(word.substr(1)));
                if (found == buffers.end()) throw Failure {"unknown buffer " + word};
                arg.pointer = found->second.data();
                arg.isPointer = true;
            } else if (word == "rect") {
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
    std::uint32_t Uint(std::size_t i) const { return static_cast<std::uint32_t>(At(i).number); }
    void* Ptr(std::size_t i) const
    {
        if (!At(i).isPointer) throw Failure {"argument " + std::to_string(i) + " is not a buffer"};
        return At(i).pointer;
    }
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

HRESULT CallColor(INoiseColor* c, const std::string& m, const Arguments& a)
{
    std::int32_t v[4] = {};
    std::uint32_t u = 0;
    Rect r {};
    if (m == "Initialize") return c->Initialize(a.Int(0), a.Int(1), a.Int(2));
    if (m == "GetSourceFormat") return c->GetSourceFormat(&v[0], &v[1], &v[2]);
    if (m == "GetTargetFormat") return c->GetTargetFormat(&v[0], &v[1], &v[2]);
    if (m == "GetAmplitude") return c->GetAmplitude(&v[0]);
    if (m == "GetOffset") return c->GetOffset(&v[0]);
    if (m == "GetDrift") return c->GetDrift(&v[0], &v[1]);
    if (m == "GetScale") return c->GetScale(&v[0], &v[1], &v[2]);
    if (m == "GetOctaves") return c->GetOctaves(&v[0]);
    if (m == "GetClipRect") return c->GetClipRect(&r);
    if (m == "SetSourceFormat") return c->SetSourceFormat(a.Int(0), a.Int(1), a.Int(2));
    if (m == "SetTargetFormat") return c->SetTargetFormat(a.Int(0), a.Int(1), a.Int(2));
    if (m == "SetAmplitude") return c->SetAmplitude(a.Int(0));
    if (m == "SetOffset") return c->SetOffset(a.Int(0));
    if (m == "SetDrift") return c->SetDrift(a.Int(0), a.Int(1));
    if (m == "SetScale") return c->SetScale(a.Int(0), a.Int(1), a.Int(2));
    if (m == "SetOctaves") return c->SetOctaves(a.Int(0));
    if (m == "SetClipRect") return c->SetClipRect(a.RectAt(0));
    if (m == "Render") return c->Render(a.Int(0), a.Ptr(1), a.Int(2), a.Ptr(3), a.Int(4));
    if (m == "SampleTexel") return c->SampleTexel(a.Int(0), a.Int(1), a.Int(2), a.Ptr(3), a.Int(4), &u);
    if (m == "SetColorTable") return c->SetColorTable(a.Uint(0), a.Ptr(1));
    if (m == "SetKeyImage") return c->SetKeyImage(a.Ptr(0), a.Int(1), a.Int(2), a.Int(3));
    if (m == "GetKeyEnable") return c->GetKeyEnable(&v[0]);
    if (m == "SetKeyEnable") return c->SetKeyEnable(a.Int(0));
    if (m == "GetKeyColor") return c->GetKeyColor(&u);
    if (m == "SetKeyColor") return c->SetKeyColor(a.Uint(0));
    if (m == "GetAlphaMode") return c->GetAlphaMode(&v[0]);
    if (m == "SetAlphaMode") return c->SetAlphaMode(a.Int(0));
    throw Failure {"INoiseColor has no method " + m};
}

HRESULT CallWarp(INoiseWarp* w, const std::string& m, const Arguments& a)
{
    std::int32_t v[6] = {};
    std::uint32_t u = 0;
    Rect r {};
    if (m == "Initialize") return w->Initialize(a.Int(0), a.Int(1), a.Int(2));
    if (m == "GetSourceFormat") return w->GetSourceFormat(&v[0], &v[1], &v[2]);
    if (m == "GetTargetFormat") return w->GetTargetFormat(&v[0], &v[1], &v[2]);
    if (m == "GetAmplitude") return w->GetAmplitude(&v[0], &v[1]);
    if (m == "GetOffset") return w->GetOffset(&v[0], &v[1]);
    if (m == "GetDrift") return w->GetDrift(&v[0], &v[1], &v[2], &v[3]);
    if (m == "GetScale") return w->GetScale(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    if (m == "GetOctaves") return w->GetOctaves(&v[0]);
    if (m == "GetClipRect") return w->GetClipRect(&r);
    if (m == "SetSourceFormat") return w->SetSourceFormat(a.Int(0), a.Int(1), a.Int(2));
    if (m == "SetTargetFormat") return w->SetTargetFormat(a.Int(0), a.Int(1), a.Int(2));
    if (m == "SetAmplitude") return w->SetAmplitude(a.Int(0), a.Int(1));
    if (m == "SetOffset") return w->SetOffset(a.Int(0), a.Int(1));
    if (m == "SetDrift") return w->SetDrift(a.Int(0), a.Int(1), a.Int(2), a.Int(3));
    if (m == "SetScale") return w->SetScale(a.Int(0), a.Int(1), a.Int(2), a.Int(3), a.Int(4), a.Int(5));
    if (m == "SetOctaves") return w->SetOctaves(a.Int(0));
    if (m == "SetClipRect") return w->SetClipRect(a.RectAt(0));
    if (m == "Render") return w->Render(a.Int(0), a.Ptr(1), a.Int(2), a.Ptr(3), a.Int(4));
    if (m == "SampleTexel") return w->SampleTexel(a.Int(0), a.Int(1), a.Int(2), a.Ptr(3), a.Int(4), &u);
    throw Failure {"INoiseWarp has no method " + m};
}

// The period methods of the second versions; every other method is the first version's.
template <class Versioned>
HRESULT CallPeriod(Versioned* object, const std::string& m, const Arguments& a, bool* handled)
{
    std::int32_t v[3] = {};
    *handled = true;
    if (m == "SetPeriod") return object->SetPeriod(a.Int(0), a.Int(1), a.Int(2));
    if (m == "GetPeriod") return object->GetPeriod(&v[0], &v[1], &v[2]);
    *handled = false;
    return S_OK;
}

// The interface object of `iid` on the texture, queried the first time a record names it.
template <class Interface>
Interface* Query(IUnknown* texture, Interface*& held, const GUID& iid, const std::string& name)
{
    if (held == nullptr && texture->QueryInterface(iid, reinterpret_cast<void**>(&held)) != S_OK) {
        throw Failure {"no " + name};
    }
    return held;
}

int Replay(std::istream& in)
{
    IClassFactory* factory = nullptr;
    if (DllGetClassObject(zorvane::CLSID_Zorvane, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK) {
        throw Failure {"DllGetClassObject failed"};
    }
    IUnknown* texture = nullptr;
    const HRESULT made = factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&texture));
    factory->Release();
    if (made != S_OK) throw Failure {"CreateInstance failed"};

    INoiseColor* color = nullptr;
    INoiseWarp* warp = nullptr;
    zorvane::INoiseColor2* color2 = nullptr;
    zorvane::INoiseWarp2* warp2 = nullptr;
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
        HRESULT hr;
        if (first == "INoiseColor") {
            if (color == nullptr && texture->QueryInterface(zorvane::IID_INoiseColor, reinterpret_cast<void**>(&color)) != S_OK) {
                throw Failure {"no INoiseColor"};
            }
            hr = CallColor(color, method, args);
        } else if (first == "INoiseWarp") {
            if (warp == nullptr && texture->QueryInterface(zorvane::IID_INoiseWarp, reinterpret_cast<void**>(&warp)) != S_OK) {
                throw Failure {"no INoiseWarp"};
            }
            hr = CallWarp(warp, method, args);
        } else if (first == "INoiseColor2") {
            zorvane::INoiseColor2* c = Query(texture, color2, zorvane::IID_INoiseColor2, first);
            bool handled = false;
            hr = CallPeriod(c, method, args, &handled);
            if (!handled) hr = CallColor(c, method, args);
        } else if (first == "INoiseWarp2") {
            zorvane::INoiseWarp2* w = Query(texture, warp2, zorvane::IID_INoiseWarp2, first);
            bool handled = false;
            hr = CallPeriod(w, method, args, &handled);
            if (!handled) hr = CallWarp(w, method, args);
        } else {
            throw Failure {"cannot read: " + line};
        }
        std::printf("hr %s\n", HresultName(hr));
    }
    for (const int id : targets) {
        std::printf("target %d ", id);
        for (const std::uint8_t b : buffers[id]) std::printf("%02x", b);
        std::printf("\n");
    }
    if (color != nullptr) color->Release();
    if (warp != nullptr) warp->Release();
    if (color2 != nullptr) color2->Release();
    if (warp2 != nullptr) warp2->Release();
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
