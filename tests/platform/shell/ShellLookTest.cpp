// A look at the shell as PNG: a dialog with its open list, a pop-up and a box, each
// against its reviewed picture.
#include "tests/platform/ShellTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include <png.h>

using namespace shelltest;

namespace {

// ---- the look -------------------------------------------------------------------------------

// A PNG's pixels as RGB bytes with its size; empty when it cannot be read.
struct LookPicture {
    png_uint_32 width = 0, height = 0;
    std::vector<png_byte> rgb;
    // Compares the size as well as the bytes, so a 2 x 3 and a 3 x 2 picture with equal bytes
    // still differ.
    bool operator==(const LookPicture&) const = default;
};

LookPicture ReadLook(const std::string& path) {
    LookPicture picture;
    png_image image{};
    // libpng's simplified reader requires the version to be set and the rest of the structure
    // zeroed before the first call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
    // Set between the two calls, because the format decides the buffer size: 3 bytes a pixel, so
    // 240 x 320 pixels take 230400 bytes.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
    // Nothing has been stored in picture yet, so a failed decode gives the same empty value as a
    // file that cannot be opened.
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return picture;
    picture.width = image.width;
    picture.height = image.height;
    picture.rgb = std::move(bytes);
    return picture;
}

// The picture written to the build tree against its reviewed golden in
// tests/platform/shell/look/. With TONLARK_UPDATE_GOLDENS=1 the picture becomes the golden,
// to be looked at and committed (docs/ARCHITECTURE.md says how).
void ExpectLook(const std::string& written, const char* golden) {
    const std::string goldenPath = std::string(TONLARK_SOURCE_DIR) + "/tests/platform/shell/look/" + golden;
    // Takes effect for the exact value 1; unset or set to something else, the comparison runs. An
    // update returns without comparing.
    if (const char* update = std::getenv("TONLARK_UPDATE_GOLDENS"); update && std::string(update) == "1") {
        std::filesystem::copy_file(written, goldenPath, std::filesystem::copy_options::overwrite_existing);
        return;
    }
    const LookPicture want = ReadLook(goldenPath);
    // Two unreadable files would both be empty and compare equal, so the golden is checked first.
    // The fatal failure leaves this function but not the calling test.
    ASSERT_FALSE(want.rgb.empty()) << "no golden " << goldenPath;
    EXPECT_TRUE(ReadLook(written) == want) << written << " differs from its golden " << goldenPath;
}

// Takes three pictures in turn from one screen. The list and the pop-up are closed again before
// the next picture, so that it does not show them.
TEST_F(ShellTest, LookOfDialogListPopupAndBox) {
    Window* main = MainWindowOf(0xFFFF);
    Window* bar = MenuBarOf(main);
    Window* panel = CreateDialogFromTemplate(PanelDialog, main, nullptr);
    ASSERT_NE(panel, nullptr);
    ShowWindow(panel, ShowMode::Show);
    Window* list = GetDialogItem(panel, ListId);
    for (const wchar_t* name : {L"Major",
                                L"Minor",
                                L"7th",
                                L"Major 7th",
                                L"Minor 7th",
                                L"Diminished",
                                L"Augmented",
                                L"Suspended 4th",
                                L"6th",
                                L"Minor 6th",
                                L"9th",
                                L"Add 9th",
                                L"Minor 9th",
                                L"11th",
                                L"13th",
                                L"7th flat 5th",
                                L"Minor Major 7th",
                                L"Diminished 7th",
                                L"Half Diminished",
                                L"Augmented 7th",
                                L"7th suspended 4th",
                                L"Suspended 2nd",
                                L"6th add 9th",
                                L"Minor 11th",
                                L"Major 9th",
                                L"Minor 13th",
                                L"Power"})
        ComboAddItem(list, name);
    // Entry 3, counted from 0, is Major 7th, so the field and the open list both have a selection
    // to show.
    ComboSetSelection(list, 3);
    for (const wchar_t* name : {L"Root", L"1st", L"2nd"})
        ComboAddItem(GetDialogItem(panel, SmallListId), name);
    ComboSetSelection(GetDialogItem(panel, SmallListId), 0);
    Drain();

    const std::string dir = TONLARK_BINARY_DIR;
    Tap(Centre(GetWindowRect(list)));
    // Lets the opened list be painted before the screen is written out.
    Drain();
    ASSERT_NE(ComboDropDownWindow(list), nullptr) << "the list is open in the picture";
    ASSERT_TRUE(backend.WriteScreenPng(dir + "/shell-look-list.png"));
    ExpectLook(dir + "/shell-look-list.png", "list.png");
    // A tap away from the list closes it without a choice, so the selection stays as set.
    Tap(Point{200, 200});
    EXPECT_EQ(ComboDropDownWindow(list), nullptr);

    Rect sounds;
    ASSERT_TRUE(GetMenuBarButtonRect(bar, L"Sounds", 0, sounds));
    Tap(Centre(sounds));
    Drain();
    ASSERT_NE(OpenPopupWindow(), nullptr) << "the pop-up is open in the picture";
    ASSERT_TRUE(backend.WriteScreenPng(dir + "/shell-look-popup.png"));
    ExpectLook(dir + "/shell-look-popup.png", "popup.png");
    Tap(Point{200, 200});
    EXPECT_EQ(OpenPopupWindow(), nullptr);

    // MessageBox blocks the test body, so the hook has to take the picture and answer the box.
    // This carries the file name in and the result out.
    struct Probe {
        ShellTest* test;
        std::string file;
        bool written = false;
    } probe{this, dir + "/shell-look-box.png"};
    SetPeekHook(
        [](void* c) {
            auto* p = static_cast<Probe*>(c);
            Window* box = FrontMessageBox();
            // Holds back while messages are queued, and does nothing once the picture is written.
            if (!box || QueuedMessageCount() != 0 || p->written) return;
            // An update area that is not empty means that part of the box is still to be painted,
            // and the picture would show it unfinished.
            if (!GetUpdateRect(box).IsEmpty()) return;
            // Brings what has been drawn to the screen, which is what the PNG is written from.
            PresentScreen();
            p->written = p->test->backend.WriteScreenPng(p->file);
            // Enter is sent whether or not the file was written, so the box still closes and the
            // check after it reports a failed write.
            RawInput enter;
            enter.kind = RawInputKind::Key;
            enter.key = KeyEnter;
            p->test->backend.PushInput(enter);
        },
        &probe);
    MessageBox(panel, L"Audio output not available.\n\nTone Generation Feature disabled.\n\nCode = 6",
               L"Error", BoxIconInformation);
    EXPECT_TRUE(probe.written);
    // Compared after the box has closed, so a mismatch is reported from the test body and not from
    // within the hook.
    ExpectLook(probe.file, "box.png");
}

}  // namespace
