// A real-time host: animated fire rendered by Zorvane each frame into an OpenGL texture in an
// SDL2 window, and beside it a second texture, a checkerboard seen through heat haze, rendered
// by a second texture object on a thread of its own. The window title shows the time each
// frame took (the fire's Render, its upload and the drawing) and the frames per second.
//
//   realtime [--frames N] [--check] [--save FILE.ppm]
//
// --frames N stops after N frames (default: run until the window is closed). --check then
// reads the window back and compares its pixels with the component's frames: it exits 0 when
// they are equal and names the first differing pixel otherwise (the test runs it under Xvfb).
// --save writes the window's last frame as a PPM picture.
//
// What a render loop does with the component:
// - Initialize, SetSourceFormat and SetTargetFormat once, when the texture is made. Call
//   SetTargetFormat again when the texture's size changes, and after an Initialize that
//   changes the seed's type (it chooses the routine); the other setters may be called between
//   any two frames and take effect at the next Render.
// - Each tick, Render(frame, ...) with the next frame number: the frame number is the noise's
//   third axis, so consecutive numbers animate smoothly (a host that wants a fixed speed
//   whatever the display rate derives it from the clock instead).
// - Upload the target with glTexSubImage2D: a 32-bit target is 0xAARRGGBB words, which are the
//   bytes B, G, R, A in memory on little-endian machines: GL_BGRA, GL_UNSIGNED_BYTE.
// - One interface object per thread: calls on one object must not overlap, distinct objects
//   run on different threads at once.
#include <zorvane/zorvane.h>

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

using namespace zorvane;

namespace {

constexpr int kWidth = 256;  // each texture, and its half of the window
constexpr int kHeight = 256;

// Releases an interface pointer when it goes out of scope.
template <class T>
struct Ref {
    T* p = nullptr;
    ~Ref()
    {
        if (p != nullptr) p->Release();
    }
};

bool Check(HRESULT hr, const char* call)
{
    if (SUCCEEDED(hr)) return true;
    std::fprintf(stderr, "realtime: %s failed: 0x%08X\n", call, static_cast<unsigned>(hr));
    return false;
}

template <class T>
bool Create(REFIID iid, T** object)
{
    Ref<IClassFactory> factory;
    if (!Check(DllGetClassObject(CLSID_Zorvane, IID_IClassFactory, reinterpret_cast<void**>(&factory.p)),
               "DllGetClassObject")) {
        return false;
    }
    return Check(factory.p->CreateInstance(nullptr, iid, reinterpret_cast<void**>(object)), "CreateInstance");
}

// The fire palette: black, dark red, orange, yellow, white over the 256 indices, opaque.
std::vector<std::uint32_t> FireTable()
{
    struct Stop {
        int index, r, g, b;
    };
    const Stop stops[] = {{0, 0, 0, 0}, {70, 120, 10, 0}, {140, 230, 70, 0}, {200, 255, 190, 30}, {255, 255, 255, 220}};
    std::vector<std::uint32_t> table(256);
    for (int i = 0; i < 256; ++i) {
        int s = 0;
        while (stops[s + 1].index < i) ++s;
        const Stop& a = stops[s];
        const Stop& b = stops[s + 1];
        const int t = b.index == a.index ? 0 : (i - a.index) * 256 / (b.index - a.index);
        auto mix = [t](int x, int y) { return static_cast<std::uint32_t>(x + (y - x) * t / 256); };
        table[i] = 0xFF000000u | mix(a.r, b.r) << 16 | mix(a.g, b.g) << 8 | mix(a.b, b.b);
    }
    return table;
}

// Fire: a vertical gradient of indices (dark at the top) plus rising noise, through the fire
// palette into a 32-bit texture.
struct Fire {
    std::vector<std::uint8_t> source = std::vector<std::uint8_t>(kWidth * kHeight);
    std::vector<std::uint32_t> table = FireTable();

    bool Setup(INoiseColor* color)
    {
        for (int y = 0; y < kHeight; ++y) std::memset(&source[y * kWidth], 255 * y / (kHeight - 1), kWidth);
        return Check(color->Initialize(1, kNoiseSmoothOctaves, 0), "Initialize") &&
               Check(color->SetSourceFormat(kWidth, kHeight, 8), "SetSourceFormat") &&
               Check(color->SetTargetFormat(kWidth, kHeight, 32), "SetTargetFormat") &&
               Check(color->SetColorTable(static_cast<std::uint32_t>(table.size() * 4), table.data()), "SetColorTable") &&
               Check(color->SetAmplitude(9), "SetAmplitude") && Check(color->SetOctaves(5), "SetOctaves") &&
               Check(color->SetScale(3, 3, 2), "SetScale") && Check(color->SetDrift(0, 2), "SetDrift") &&
               Check(color->SetOffset(-30), "SetOffset");
    }
    HRESULT Render(INoiseColor* color, int frame, std::uint32_t* target) const
    {
        return color->Render(frame, target, kWidth * 4, source.data(), kWidth);
    }
};

// Heat haze: a checkerboard displaced by two noise fields, at 32 bits.
struct Haze {
    std::vector<std::uint32_t> source = std::vector<std::uint32_t>(kWidth * kHeight);

    bool Setup(INoiseWarp* warp)
    {
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) source[y * kWidth + x] = ((x / 32 + y / 32) % 2) ? 0xFFE8E0D0u : 0xFF304060u;
        }
        return Check(warp->Initialize(7, kNoiseSmoothOctaves, 0), "Initialize") &&
               Check(warp->SetSourceFormat(kWidth, kHeight, 32), "SetSourceFormat") &&
               Check(warp->SetTargetFormat(kWidth, kHeight, 32), "SetTargetFormat") &&
               Check(warp->SetAmplitude(4, 4), "SetAmplitude") && Check(warp->SetOctaves(3), "SetOctaves") &&
               Check(warp->SetScale(4, 4, 3, 4, 4, 3), "SetScale") && Check(warp->SetDrift(0, 2, 0, 2), "SetDrift");
    }
    HRESULT Render(INoiseWarp* warp, int frame, std::uint32_t* target) const
    {
        return warp->Render(frame, target, kWidth * 4, source.data(), kWidth * 4);
    }
};

// The haze thread's hand-over: it renders frame after frame into `back` and swaps it with
// `ready` under the lock; the main thread takes the newest ready frame when there is one.
struct HazeThread {
    std::mutex lock;
    std::condition_variable wake;
    std::vector<std::uint32_t> ready = std::vector<std::uint32_t>(kWidth * kHeight);
    int readyFrame = -1;  // the frame number in `ready`, -1 when taken or none
    bool stop = false;
    bool failed = false;

    void Run(const Haze& haze)
    {
        Ref<INoiseWarp> warp;  // this thread's own object
        Haze own = haze;
        if (!Create(IID_INoiseWarp, &warp.p) || !own.Setup(warp.p)) {
            std::lock_guard<std::mutex> guard(lock);
            failed = true;
            return;
        }
        std::vector<std::uint32_t> back(kWidth * kHeight);
        for (int frame = 0;; ++frame) {
            if (!Check(own.Render(warp.p, frame, back.data()), "INoiseWarp::Render")) {
                std::lock_guard<std::mutex> guard(lock);
                failed = true;
                return;
            }
            std::unique_lock<std::mutex> guard(lock);
            // Wait until the main thread has taken the last frame: one frame ahead, no more.
            wake.wait(guard, [this] { return stop || readyFrame < 0; });
            if (stop) return;
            ready.swap(back);
            readyFrame = frame;
            wake.notify_all();
        }
    }
};

GLuint MakeTexture()
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    return texture;
}

// Draws a texture over the columns x0..x1 of the viewport (-1..1), row 0 of the texture at the top.
void DrawQuad(GLuint texture, float x0, float x1)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1), glVertex2f(x0, -1);
    glTexCoord2f(1, 1), glVertex2f(x1, -1);
    glTexCoord2f(1, 0), glVertex2f(x1, 1);
    glTexCoord2f(0, 0), glVertex2f(x0, 1);
    glEnd();
}

// Compares the window's left or right half, read back, with a frame the component rendered:
// colour bytes only (the window may have no alpha channel).
bool SameAsWindow(const std::vector<std::uint32_t>& frame, int left, const char* what)
{
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kWidth) * kHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(left, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::uint8_t* got = &rgba[(static_cast<std::size_t>(kHeight - 1 - y) * kWidth + x) * 4];  // bottom-up
            const std::uint32_t want = frame[y * kWidth + x];
            const std::uint32_t r = want >> 16 & 0xFF, g = want >> 8 & 0xFF, b = want & 0xFF;
            if (got[0] != r || got[1] != g || got[2] != b) {
                std::fprintf(stderr,
                             "realtime: %s differs at pixel (%d, %d): the window has %02X%02X%02X, the component "
                             "%02X%02X%02X\n",
                             what, x, y, got[0], got[1], got[2], r, g, b);
                return false;
            }
        }
    }
    return true;
}

// Writes the window (both halves) as a binary PPM, top row first.
bool SaveWindow(const char* path)
{
    const int width = 2 * kWidth;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * kHeight * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, kHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "realtime: cannot write %s\n", path);
        return false;
    }
    std::fprintf(out, "P6\n%d %d\n255\n", width, kHeight);
    for (int y = kHeight - 1; y >= 0; --y) std::fwrite(&rgb[static_cast<std::size_t>(y) * width * 3], 1, width * 3, out);
    if (std::fclose(out) != 0) {
        std::fprintf(stderr, "realtime: cannot write %s\n", path);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    long frames = -1;
    bool check = false;
    const char* save = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            char* end = nullptr;
            frames = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || frames < 1) {
                std::fprintf(stderr, "realtime: --frames takes a whole number of 1 or more, not '%s'\n", argv[i]);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--check") == 0) {
            check = true;
        } else if (std::strcmp(argv[i], "--save") == 0 && i + 1 < argc) {
            save = argv[++i];
        } else {
            std::fprintf(stderr, "usage: realtime [--frames N] [--check] [--save FILE.ppm]\n");
            return 2;
        }
    }
    if ((check || save != nullptr) && frames < 0) {
        std::fprintf(stderr, "realtime: --check and --save need --frames N\n");
        return 2;
    }

    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "realtime: no video: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("Zorvane", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 2 * kWidth,
                                          kHeight, SDL_WINDOW_OPENGL);
    SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr) {
        std::fprintf(stderr, "realtime: no OpenGL window: %s\n", SDL_GetError());
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_Quit();
        return 1;
    }
    SDL_GL_SetSwapInterval(check ? 0 : 1);  // vsync when watched
    std::printf("OpenGL renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));

    int status = 1;
    {
        Ref<INoiseColor> color;  // the main thread's object
        Fire fire;
        const Haze haze;
        HazeThread hazeThread;
        std::thread worker;
        if (Create(IID_INoiseColor, &color.p) && fire.Setup(color.p)) {
            worker = std::thread([&] { hazeThread.Run(haze); });
            const GLuint fireTexture = MakeTexture();
            const GLuint hazeTexture = MakeTexture();
            glEnable(GL_TEXTURE_2D);
            glViewport(0, 0, 2 * kWidth, kHeight);
            std::vector<std::uint32_t> fireFrame(kWidth * kHeight), hazeFrame(kWidth * kHeight);
            int hazeShown = -1;
            double averageMs = 0;
            bool running = true, ok = true;
            auto last = std::chrono::steady_clock::now();
            for (long frame = 0; running && (frames < 0 || frame < frames); ++frame) {
                SDL_Event event;
                while (SDL_PollEvent(&event)) {
                    if (event.type == SDL_QUIT) running = false;
                }
                const auto start = std::chrono::steady_clock::now();
                if (!Check(fire.Render(color.p, static_cast<int>(frame), fireFrame.data()), "INoiseColor::Render")) {
                    ok = false;
                    break;
                }
                glBindTexture(GL_TEXTURE_2D, fireTexture);
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, fireFrame.data());
                {
                    // The haze's newest frame, if the thread has one; else the texture keeps the last.
                    std::unique_lock<std::mutex> guard(hazeThread.lock);
                    if (hazeThread.failed) {
                        ok = false;
                        break;
                    }
                    if (check && hazeShown < 0) {
                        // A checked run waits for the first haze frame, so that both halves are compared.
                        hazeThread.wake.wait(guard, [&] { return hazeThread.readyFrame >= 0 || hazeThread.failed; });
                    }
                    if (hazeThread.readyFrame >= 0) {
                        hazeFrame.swap(hazeThread.ready);
                        hazeShown = hazeThread.readyFrame;
                        hazeThread.readyFrame = -1;
                        hazeThread.wake.notify_all();
                    }
                }
                if (hazeThread.failed) {
                    ok = false;
                    break;
                }
                glBindTexture(GL_TEXTURE_2D, hazeTexture);
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, hazeFrame.data());
                glClear(GL_COLOR_BUFFER_BIT);
                DrawQuad(fireTexture, -1, 0);
                DrawQuad(hazeTexture, 0, 1);
                glFinish();
                const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                averageMs = frame == 0 ? ms : averageMs * 0.95 + ms * 0.05;
                const auto now = std::chrono::steady_clock::now();
                const double fps = 1000.0 / std::max(1e-3, std::chrono::duration<double, std::milli>(now - last).count());
                last = now;
                if (frame % 10 == 0) {
                    char title[128];
                    std::snprintf(title, sizeof title, "Zorvane: frame %ld, %.2f ms a frame (render, upload, draw), %.0f fps",
                                  frame, averageMs, fps);
                    SDL_SetWindowTitle(window, title);
                }
                if (check && frames >= 0 && frame == frames - 1) {
                    // The last frame, read back before the swap, against fresh objects' frames of
                    // the same numbers.
                    Ref<INoiseColor> freshColor;
                    Ref<INoiseWarp> freshWarp;
                    Fire freshFire;
                    Haze freshHaze;
                    std::vector<std::uint32_t> wantFire(kWidth * kHeight), wantHaze(kWidth * kHeight);
                    ok = Create(IID_INoiseColor, &freshColor.p) && freshFire.Setup(freshColor.p) &&
                         Check(freshFire.Render(freshColor.p, static_cast<int>(frame), wantFire.data()), "Render") &&
                         Create(IID_INoiseWarp, &freshWarp.p) && freshHaze.Setup(freshWarp.p) &&
                         Check(freshHaze.Render(freshWarp.p, hazeShown, wantHaze.data()), "Render") &&
                         SameAsWindow(wantFire, 0, "the fire") && SameAsWindow(wantHaze, kWidth, "the haze");
                    if (ok) {
                        std::printf("the window shows the component's frames: fire frame %ld, haze frame %d\n", frame,
                                    hazeShown);
                    }
                }
                if (save != nullptr && frames >= 0 && frame == frames - 1 && !SaveWindow(save)) ok = false;
                SDL_GL_SwapWindow(window);
            }
            std::printf("%.2f ms a frame (render, upload, draw)\n", averageMs);
            status = ok ? 0 : 1;
            glDeleteTextures(1, &fireTexture);
            glDeleteTextures(1, &hazeTexture);
        }
        {
            std::lock_guard<std::mutex> guard(hazeThread.lock);
            hazeThread.stop = true;
        }
        hazeThread.wake.notify_all();
        if (worker.joinable()) worker.join();
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return status;
}
