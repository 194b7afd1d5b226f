/*
 * Looks up installed desktop applications through GIO, sets scheme defaults and starts
 * applications. Queries hold GIO's references in owning handles and pass each entry through
 * describe(), which copies what it needs into a DesktopApplication, so results do not depend on
 * GIO's objects staying alive. Scheme calls use the content type that schemeType() builds, and
 * calls that take an ID load the entry with desktopInfo() first. A lookup that finds nothing gives
 * an empty result or false, while launch() throws LaunchError.
 */
#include "Platform/Gio/GioDesktopApplications.h"

#include "Platform/FileDescriptor.h"
#include "Platform/UniqueHandle.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

namespace Platform {

namespace {

using AppInfoHandle = UniqueHandle<GAppInfo, g_object_unref>;
using DesktopInfoHandle = UniqueHandle<GDesktopAppInfo, g_object_unref>;
using ErrorHandle = UniqueHandle<GError, g_error_free>;
using TextHandle = UniqueHandle<char, g_free>;
using TextListHandle = UniqueHandle<char*, g_strfreev>;

// Owns a GList of GAppInfo references.
class AppInfoList {
public:
    // Takes over the list nodes and one reference per element, so the list must come from a call
    // that gives both away, as g_app_info_get_all() does.
    explicit AppInfoList(GList* list) noexcept
        : list_(list)
    {
    }
    // A null list is GLib's empty list, so a query without matches needs no special case.
    ~AppInfoList() { g_list_free_full(list_, g_object_unref); }
    // A copy would free the same nodes and drop the same references a second time.
    AppInfoList(const AppInfoList&) = delete;
    AppInfoList& operator=(const AppInfoList&) = delete;

    GList* get() const noexcept { return list_; }

private:
    GList* list_;
};

// "https" becomes "x-scheme-handler/https", the MIME type under which desktop entries declare
// scheme handlers, so GIO's lookups by type serve for schemes too.
std::string schemeType(std::string_view scheme)
{
    return "x-scheme-handler/" + std::string(scheme);
}

// Constructing a std::string from a null pointer is undefined, and GIO answers null for a value
// that is absent.
std::string textOrEmpty(const char* text)
{
    return text ? std::string(text) : std::string();
}

// Nothing for an entry GIO holds no file or ID for (one made from a bare command line).
std::optional<DesktopApplication> describe(GAppInfo* info)
{
    if (!G_IS_DESKTOP_APP_INFO(info))
        return std::nullopt;
    GDesktopAppInfo* desktopInfo = G_DESKTOP_APP_INFO(info);
    // The ID and the path stay owned by `info` and are not freed here; the URI, name and MIME
    // types below are fresh allocations, hence their handles.
    const char* id = g_app_info_get_id(info);
    const char* path = g_desktop_app_info_get_filename(desktopInfo);
    if (!id || !path)
        return std::nullopt;

    DesktopApplication application;
    application.id = id;
    application.path = path;
    // The conversion fails for a path that is not absolute, for one; the URI is then left empty
    // and the entry is still described.
    const TextHandle uri(g_filename_to_uri(path, nullptr, nullptr));
    application.uri = textOrEmpty(uri.get());
    if (const TextHandle name(g_desktop_app_info_get_locale_string(desktopInfo, "Name")); name)
        application.name = name.get();
    application.noDisplay = g_desktop_app_info_get_nodisplay(desktopInfo) != FALSE;
    application.hidden = g_desktop_app_info_get_is_hidden(desktopInfo) != FALSE;
    // Null when the entry has no MimeType key, so the loop checks the array itself before its null
    // terminator.
    const TextListHandle mimeTypes(g_desktop_app_info_get_string_list(desktopInfo, "MimeType", nullptr));
    for (char** type = mimeTypes.get(); type && *type; ++type)
        application.mimeTypes.emplace_back(*type);
    application.startupWMClass = textOrEmpty(g_desktop_app_info_get_startup_wm_class(desktopInfo));
    // Only the file name is kept: "/opt/tools/viewer" gives "viewer".
    if (const char* executable = g_app_info_get_executable(info); executable && *executable)
        application.executable = std::filesystem::path(executable).filename().string();
    application.takesUris = g_app_info_supports_uris(info) != FALSE;
    return application;
}

// Keeps GIO's order but leaves out entries that describe() turns down, so the result can be
// shorter than the list.
std::vector<DesktopApplication> describeAll(const AppInfoList& list)
{
    std::vector<DesktopApplication> applications;
    for (GList* item = list.get(); item; item = item->next) {
        if (auto application = describe(static_cast<GAppInfo*>(item->data)))
            applications.push_back(std::move(*application));
    }
    return applications;
}

// `id` is a desktop file ID such as "viewer.desktop". It is copied because a string_view need not
// end in a null character; the handle is empty when GIO cannot load the entry.
DesktopInfoHandle desktopInfo(std::string_view id)
{
    return DesktopInfoHandle(g_desktop_app_info_new(std::string(id).c_str()));
}

} // namespace

std::vector<DesktopApplication> GioDesktopApplications::applicationsForScheme(std::string_view scheme) const
{
    const AppInfoList list(g_app_info_get_all_for_type(schemeType(scheme).c_str()));
    return describeAll(list);
}

std::optional<DesktopApplication> GioDesktopApplications::defaultApplicationForScheme(
    std::string_view scheme) const
{
    // FALSE also admits a handler that does not accept URIs; takesUris in the result tells which
    // kind it is.
    const AppInfoHandle info(g_app_info_get_default_for_type(schemeType(scheme).c_str(), FALSE));
    if (!info)
        return std::nullopt;
    return describe(info.get());
}

std::optional<DesktopApplication> GioDesktopApplications::application(std::string_view id) const
{
    const DesktopInfoHandle info = desktopInfo(id);
    if (!info)
        return std::nullopt;
    return describe(G_APP_INFO(info.get()));
}

std::vector<DesktopApplication> GioDesktopApplications::allApplications() const
{
    const AppInfoList list(g_app_info_get_all());
    return describeAll(list);
}

std::optional<DesktopApplication> GioDesktopApplications::defaultApplicationForType(
    std::string_view contentType) const
{
    const AppInfoHandle info(g_app_info_get_default_for_type(std::string(contentType).c_str(), FALSE));
    if (!info)
        return std::nullopt;
    return describe(info.get());
}

std::string GioDesktopApplications::contentTypeForFileName(std::string_view fileName) const
{
    // No content is passed, so the guess rests on the name alone and the file need not exist.
    const TextHandle type(g_content_type_guess(std::string(fileName).c_str(), nullptr, 0, nullptr));
    return textOrEmpty(type.get());
}

bool GioDesktopApplications::setDefaultForScheme(std::string_view scheme, std::string_view id)
{
    const DesktopInfoHandle info = desktopInfo(id);
    if (!info)
        return false;
    // GLib requires the error pointer to be null on entry; the handle takes over whatever the call
    // stored there.
    GError* rawError = nullptr;
    const gboolean done
        = g_app_info_set_as_default_for_type(G_APP_INFO(info.get()), schemeType(scheme).c_str(), &rawError);
    const ErrorHandle error(rawError);
    return done != FALSE && !error;
}

void GioDesktopApplications::launch(std::string_view id, const std::vector<std::string>& uris)
{
    const DesktopInfoHandle info = desktopInfo(id);
    if (!info)
        throw LaunchError("no application " + std::string(id));
    // Prepending from the last URI to the first keeps the caller's order without walking the list
    // for each addition. The nodes borrow the characters of `uris`, which must stay unchanged
    // until the launch call returns.
    GList* uriList = nullptr;
    for (auto uri = uris.rbegin(); uri != uris.rend(); ++uri)
        uriList = g_list_prepend(uriList, const_cast<char*>(uri->c_str()));
    // Opened for reading and writing because one descriptor serves as standard input, output and
    // error.
    const FileDescriptor nullDevice(::open("/dev/null", O_RDWR | O_CLOEXEC));
    GError* rawError = nullptr;
    // GIO expands the Exec line into an argument vector and spawns it directly.
    const gboolean started = g_desktop_app_info_launch_uris_as_manager_with_fds(info.get(), uriList, nullptr,
        G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, nullDevice.get(), nullDevice.get(),
        nullDevice.get(), &rawError);
    // Frees the nodes only; the strings still belong to `uris`.
    g_list_free(uriList);
    const ErrorHandle error(rawError);
    if (!started || error)
        throw LaunchError(error ? std::string(error->message) : "cannot start " + std::string(id));
}

} // namespace Platform
