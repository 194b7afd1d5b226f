/*
 * Asks the desktop's file manager over D-Bus to show items, blocking until it answers. Each call
 * finds the session bus address, opens a private connection, sends ShowItems and closes the
 * connection again. Failure to reach the bus, or an error that meansNoService() recognises, gives
 * false so that the caller can fall back; other errors are thrown as DesktopError.
 */
#include "Platform/Gio/GioItemRevealer.h"

#include "Platform/DesktopError.h"
#include "Platform/UniqueHandle.h"

#include <gio/gio.h>

namespace Platform {

namespace {

using ErrorHandle = UniqueHandle<GError, g_error_free>;
using TextHandle = UniqueHandle<char, g_free>;
using ConnectionHandle = UniqueHandle<GDBusConnection, g_object_unref>;
using VariantHandle = UniqueHandle<GVariant, g_variant_unref>;

// Ten seconds; a call that runs out of time is not among the errors of meansNoService(), so it
// throws.
constexpr int callTimeoutMilliseconds = 10000;

// The first two errors mean that nobody owns the bus name; the other three mean that its owner
// does not offer ShowItems there.
bool meansNoService(const GError* error)
{
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN)
        || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)
        || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)
        || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT)
        || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE);
}

} // namespace

bool GioItemRevealer::showItems(const std::vector<std::string>& uris)
{
    GError* rawError = nullptr;
    const TextHandle address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &rawError));
    ErrorHandle error(rawError);
    if (!address)
        return false; // no session bus, so no file manager service either
    // The handle now owns the earlier error, and GLib needs a null pointer before each call that
    // may set one.
    rawError = nullptr;
    const ConnectionHandle connection(g_dbus_connection_new_for_address_sync(address.get(),
        static_cast<GDBusConnectionFlags>(
            G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &rawError));
    error.reset(rawError);
    if (!connection)
        return false;

    // g_variant_new() below consumes the builder, so it needs no clearing; with no URIs it still
    // yields a correctly typed empty array.
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    for (const std::string& uri : uris)
        g_variant_builder_add(&items, "s", uri.c_str());
    rawError = nullptr;
    const VariantHandle reply(g_dbus_connection_call_sync(connection.get(), "org.freedesktop.FileManager1",
        "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", "ShowItems",
        g_variant_new("(ass)", &items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, callTimeoutMilliseconds, nullptr,
        &rawError));
    error.reset(rawError);
    // The outcome is already held in `reply` and `error`, so a failure to close is ignored and
    // cannot change the answer.
    g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
    if (reply)
        return true;
    if (error && meansNoService(error.get()))
        return false;
    throw DesktopError(error ? error->message : "ShowItems failed");
}

} // namespace Platform
