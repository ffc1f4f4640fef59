// The common Open and Save boxes of the layer: a dialog built from the layer's controls (the
// program's template, or a plain one), with the folder and file lists kept in step with the
// typed name and the chosen filter, and the program's hook called as the platform calls it.
#include "plot/platform/win_dialog.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct FileBox {
    OPENFILENAME* ofn = nullptr;
    bool save = false;
    std::string folder;                 // shown, without a trailing "/" (except "/")
    std::string pattern = "*";          // ";"-separated patterns of the chosen filter
    std::vector<std::string> patterns;  // the filters' patterns, by combo index
};

std::map<HWND, FileBox*>& boxes() {
    static std::map<HWND, FileBox*> m;
    return m;
}

DWORD g_error = 0;
// The caption of the layer's own questions; the hook's questions carry the program's.
constexpr const char* box_caption_default = "Open";

bool is_folder(const std::string& p) {
    struct stat st{};
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& p) {
    struct stat st{};
    return stat(p.c_str(), &st) == 0;
}

std::string join(const std::string& folder, const std::string& name) {
    if (name.empty() || name[0] == '/') return name;
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// "a/./b/../c" as "a/c", so the folder shown stays short.
std::string normalise(const std::string& path) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        const std::string p = path.substr(at, slash - at);
        if (p == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!p.empty() && p != ".") {
            parts.push_back(p);
        }
        at = slash + 1;
    }
    std::string out;
    for (const std::string& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

bool matches(const std::string& name, const std::string& patterns) {
    size_t at = 0;
    while (at <= patterns.size()) {
        size_t semi = patterns.find(';', at);
        if (semi == std::string::npos) semi = patterns.size();
        std::string p = patterns.substr(at, semi - at);
        while (!p.empty() && p.front() == ' ') p.erase(0, 1);
        if (p == "*.*") p = "*";  // every file, with or without a dot
        if (!p.empty() && fnmatch(p.c_str(), name.c_str(), 0) == 0) return true;
        at = semi + 1;
    }
    return false;
}

bool has_wildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

void fill_lists(HWND dlg, FileBox* box) {
    std::vector<std::string> folders, files;
    if (DIR* d = opendir(box->folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n == "." || n == "..") continue;
            if (is_folder(join(box->folder, n))) folders.push_back(n);
            else if (matches(n, box->pattern)) files.push_back(n);
        }
        closedir(d);
    }
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    SendDlgItemMessage(dlg, lst2, LB_RESETCONTENT, 0, 0);
    if (box->folder != "/") SendDlgItemMessage(dlg, lst2, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("[..]"));
    for (const std::string& f : folders)
        SendDlgItemMessage(dlg, lst2, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("[" + f + "]").c_str()));
    SendDlgItemMessage(dlg, lst1, LB_RESETCONTENT, 0, 0);
    for (const std::string& f : files) SendDlgItemMessage(dlg, lst1, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.c_str()));
    SetDlgItemText(dlg, stc1, box->folder.c_str());
}

void change_folder(HWND dlg, FileBox* box, const std::string& path) {
    box->folder = normalise(path);
    fill_lists(dlg, box);
}

// The filters as (label, pattern) pairs: "label\0pattern\0...\0\0".
void fill_filters(HWND dlg, FileBox* box) {
    const OPENFILENAME* ofn = box->ofn;
    SendDlgItemMessage(dlg, cmb1, CB_RESETCONTENT, 0, 0);
    box->patterns.clear();
    if (ofn->lpstrCustomFilter && ofn->lpstrCustomFilter[0]) {
        const char* label = ofn->lpstrCustomFilter;
        const char* pat = label + std::strlen(label) + 1;
        SendDlgItemMessage(dlg, cmb1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label));
        box->patterns.push_back(pat);
    }
    const size_t custom = box->patterns.size();
    for (const char* p = ofn->lpstrFilter; p && *p;) {
        const char* label = p;
        const char* pat = label + std::strlen(label) + 1;
        SendDlgItemMessage(dlg, cmb1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label));
        box->patterns.push_back(pat);
        if (!*pat) break;
        p = pat + std::strlen(pat) + 1;
    }
    size_t index = ofn->nFilterIndex == 0 ? 0 : custom + ofn->nFilterIndex - 1;
    if (index >= box->patterns.size()) index = custom < box->patterns.size() ? custom : 0;
    if (!box->patterns.empty()) {
        SendDlgItemMessage(dlg, cmb1, CB_SETCURSEL, index, 0);
        box->pattern = box->patterns[index];
    }
}

// The typed text as the layer resolves it: absolute, or in the folder shown.
std::string typed_path(HWND dlg, FileBox* box) {
    char text[4096] = "";
    GetDlgItemText(dlg, edt1, text, sizeof text);
    std::string t = text;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    while (!t.empty() && t.front() == ' ') t.erase(0, 1);
    return t.empty() ? t : join(box->folder, t);
}

bool question(HWND dlg, const std::string& text, UINT type) {
    return MessageBox(dlg, text.c_str(), box_caption_default, type) == IDYES;
}

UINT call_hook(HWND dlg, FileBox* box, UINT msg, WPARAM wp, LPARAM lp) {
    if (!(box->ofn->Flags & OFN_ENABLEHOOK) || !box->ofn->lpfnHook) return 0;
    return UINT(box->ofn->lpfnHook(dlg, msg, wp, lp));
}

// OK with the typed text: a pattern becomes the filter, a folder is entered, a file name is
// offered to the hook (or checked by the flags) and ends the box.
void on_ok(HWND dlg, FileBox* box) {
    OPENFILENAME* ofn = box->ofn;
    char raw[4096] = "";
    GetDlgItemText(dlg, edt1, raw, sizeof raw);
    const std::string path = typed_path(dlg, box);
    const bool hooked = (ofn->Flags & OFN_ENABLEHOOK) && ofn->lpfnHook;
    if (path.empty() && !hooked) return;
    if (!path.empty() && is_folder(path)) {
        change_folder(dlg, box, path);
        SetDlgItemText(dlg, edt1, box->pattern.c_str());
        return;
    }
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (has_wildcard(name)) {
        // A pattern becomes the filter (kept as the custom filter's pattern).
        if (slash != std::string::npos && is_folder(path.substr(0, std::max<size_t>(slash, 1))))
            box->folder = normalise(path.substr(0, std::max<size_t>(slash, 1)));
        box->pattern = name;
        if (ofn->lpstrCustomFilter && ofn->nMaxCustFilter > 0) {
            const std::string label = ofn->lpstrCustomFilter;
            if (label.size() + name.size() + 3 <= ofn->nMaxCustFilter) {
                std::memcpy(ofn->lpstrCustomFilter + label.size() + 1, name.c_str(), name.size() + 1);
                ofn->lpstrCustomFilter[label.size() + name.size() + 2] = 0;
            }
        }
        fill_lists(dlg, box);
        return;
    }
    if (!hooked) {
        const bool there = exists(path);
        if ((ofn->Flags & OFN_FILEMUSTEXIST) && !there) {
            MessageBox(dlg, (path + "\nFile not found.").c_str(), box_caption_default, MB_OK | MB_ICONWARNING);
            return;
        }
        if (box->save && there && (ofn->Flags & OFN_OVERWRITEPROMPT) &&
            !question(dlg, path + " already exists.\nDo you want to replace it?", MB_YESNO | MB_ICONWARNING))
            return;
        if (!box->save && !there && (ofn->Flags & OFN_CREATEPROMPT) &&
            !question(dlg, path + "\nThis file does not exist.\nDo you want to create it?", MB_YESNO | MB_ICONQUESTION))
            return;
    }
    if (ofn->lpstrFile && ofn->nMaxFile > 0) {
        if (path.size() + 1 > ofn->nMaxFile) {
            g_error = FNERR_BUFFERTOOSMALL;
            EndDialog(dlg, IDCANCEL);
            return;
        }
        std::memcpy(ofn->lpstrFile, path.c_str(), path.size() + 1);
        const size_t s = path.rfind('/');
        ofn->nFileOffset = WORD(s == std::string::npos ? 0 : s + 1);
        const size_t dot = path.rfind('.');
        ofn->nFileExtension = WORD(dot != std::string::npos && dot > ofn->nFileOffset ? dot + 1 : path.size());
    }
    if (hooked && call_hook(dlg, box, RegisterWindowMessage(FILEOKSTRING), 0, reinterpret_cast<LPARAM>(ofn))) return;
    if (IsWindow(dlg)) EndDialog(dlg, IDOK);
}

INT_PTR box_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        auto* box = reinterpret_cast<FileBox*>(lp);
        boxes()[dlg] = box;
        OPENFILENAME* ofn = box->ofn;
        fill_filters(dlg, box);
        std::string start = ofn->lpstrInitialDir && ofn->lpstrInitialDir[0] ? ofn->lpstrInitialDir : "";
        if (start.empty() || !is_folder(start)) {
            char cwd[4096];
            start = getcwd(cwd, sizeof cwd) ? cwd : "/";
        }
        change_folder(dlg, box, start);
        if (ofn->lpstrTitle && ofn->lpstrTitle[0]) SetWindowText(dlg, ofn->lpstrTitle);
        SetDlgItemText(dlg, edt1, ofn->lpstrFile ? ofn->lpstrFile : "");
        if (HWND edit = GetDlgItem(dlg, edt1)) SetFocus(edit);
        call_hook(dlg, box, msg, wp, reinterpret_cast<LPARAM>(ofn));
        return FALSE;
    }
    auto it = boxes().find(dlg);
    if (it == boxes().end()) return FALSE;
    FileBox* box = it->second;
    if (msg == WM_DESTROY) {
        call_hook(dlg, box, msg, wp, lp);
        boxes().erase(dlg);
        return FALSE;
    }
    if (msg == CDM_GETFOLDERPATH || msg == CDM_GETFILEPATH) {
        const std::string s = msg == CDM_GETFOLDERPATH ? box->folder : typed_path(dlg, box);
        if (lp && wp > 0) std::snprintf(reinterpret_cast<char*>(lp), size_t(wp), "%s", s.c_str());
        SetWindowLongPtr(dlg, DWLP_MSGRESULT, LONG_PTR(s.size() + 1));
        return TRUE;
    }
    if (call_hook(dlg, box, msg, wp, lp)) return TRUE;
    if (msg != WM_COMMAND) return FALSE;
    const int id = LOWORD(wp), code = HIWORD(wp);
    switch (id) {
    case IDOK: on_ok(dlg, box); return TRUE;
    case IDCANCEL: EndDialog(dlg, IDCANCEL); return TRUE;
    case lst1: {
        const int sel = int(SendDlgItemMessage(dlg, lst1, LB_GETCURSEL, 0, 0));
        if (sel < 0) return TRUE;
        char name[1024] = "";
        SendDlgItemMessage(dlg, lst1, LB_GETTEXT, WPARAM(sel), reinterpret_cast<LPARAM>(name));
        if (code == LBN_SELCHANGE || code == LBN_DBLCLK) SetDlgItemText(dlg, edt1, name);
        if (code == LBN_DBLCLK) on_ok(dlg, box);
        return TRUE;
    }
    case lst2:
        if (code == LBN_DBLCLK) {
            const int sel = int(SendDlgItemMessage(dlg, lst2, LB_GETCURSEL, 0, 0));
            char name[1024] = "";
            if (sel >= 0) SendDlgItemMessage(dlg, lst2, LB_GETTEXT, WPARAM(sel), reinterpret_cast<LPARAM>(name));
            std::string n = name;
            if (n.size() > 2) change_folder(dlg, box, join(box->folder, n.substr(1, n.size() - 2)));
        }
        return TRUE;
    case cmb1:
        if (code == CBN_SELCHANGE) {
            const int sel = int(SendDlgItemMessage(dlg, cmb1, CB_GETCURSEL, 0, 0));
            if (sel >= 0 && size_t(sel) < box->patterns.size()) {
                box->pattern = box->patterns[size_t(sel)];
                box->ofn->nFilterIndex = DWORD(sel + 1 - (box->ofn->lpstrCustomFilter && box->ofn->lpstrCustomFilter[0] ? 1 : 0));
                fill_lists(dlg, box);
            }
        }
        return TRUE;
    default: return FALSE;
    }
}

// The plain boxes: the standard parts only.
constexpr DWORD kBox = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
const DialogItemTemplate kPlainItems[] = {
    {"STATIC", stc3, "File &name:", SS_LEFT, 0, 6, 6, 90, 9},
    {"EDIT", edt1, "", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, 6, 16, 90, 13},
    {"LISTBOX", lst1, "", WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_SORT, 0, 6, 32, 90, 68},
    {"STATIC", -1, "&Folders:", SS_LEFT, 0, 110, 6, 92, 9},
    {"STATIC", stc1, "", SS_LEFT | SS_NOPREFIX, 0, 110, 16, 92, 9},
    {"LISTBOX", lst2, "", WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY, 0, 110, 32, 92, 68},
    {"STATIC", stc2, "List files of &type:", SS_LEFT, 0, 6, 104, 90, 9},
    {"COMBOBOX", cmb1, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, 6, 114, 90, 60},
    {"BUTTON", IDOK, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 208, 6, 50, 14},
    {"BUTTON", IDCANCEL, "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 0, 208, 24, 50, 14},
};
const DialogTemplate kPlainOpen{"", "Open", kBox, 0, 0, 264, 134, "MS Sans Serif", 8, kPlainItems,
                                int(std::size(kPlainItems))};
const DialogTemplate kPlainSave{"", "Save As", kBox, 0, 0, 264, 134, "MS Sans Serif", 8, kPlainItems,
                                int(std::size(kPlainItems))};

BOOL run_box(LPOPENFILENAME ofn, bool save) {
    g_error = 0;
    if (!ofn) {
        g_error = CDERR_DIALOGFAILURE;
        return FALSE;
    }
    const DialogTemplate* t = save ? &kPlainSave : &kPlainOpen;
    if (ofn->Flags & OFN_ENABLETEMPLATE) {
        t = win_find_dialog(ofn->lpTemplateName);
        if (!t) {
            g_error = CDERR_FINDRESFAILURE;
            return FALSE;
        }
    }
    FileBox box;
    box.ofn = ofn;
    box.save = save;
    const INT_PTR r = DialogBoxIndirectParam(ofn->hInstance, t, ofn->hwndOwner, box_proc, reinterpret_cast<LPARAM>(&box));
    if (r < 0) g_error = CDERR_DIALOGFAILURE;
    return r == IDOK ? TRUE : FALSE;
}

}  // namespace

UINT RegisterWindowMessage(LPCSTR name) {
    static std::map<std::string, UINT> ids;
    if (!name) return 0;
    auto it = ids.find(name);
    if (it != ids.end()) return it->second;
    const UINT id = UINT(0xC000 + ids.size());
    ids[name] = id;
    return id;
}

BOOL GetOpenFileName(LPOPENFILENAME ofn) { return run_box(ofn, false); }
BOOL GetSaveFileName(LPOPENFILENAME ofn) { return run_box(ofn, true); }
DWORD CommDlgExtendedError() { return g_error; }
