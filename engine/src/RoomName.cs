// Room names. A name with a scheme ("irc://", "ircs://", "twitch:",
// "bilibili:", "douyu:") names a network room; any other names the room file
// plugins/MiravoQuendo/rooms/<name>.txt of the host's folder (the rooms folder
// beside the engine's assembly).
using System;
using System.IO;

namespace Quendo
{
    static class RoomName
    {
        const int MaxLength = 64;

        static readonly string[] reservedDevices = {
            "CON", "PRN", "AUX", "NUL",
            "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9",
            "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
        };

        static readonly string[] networkSchemes = {
            NetworkRoomName.IrcScheme, NetworkRoomName.IrcsScheme, NetworkRoomName.TwitchScheme,
            NetworkRoomName.BilibiliScheme, NetworkRoomName.DouyuScheme,
        };

        // A network room's name: it never names a file, whatever follows
        // the scheme (NetworkRooms checks that).
        public static bool IsNetworkName(string name)
        {
            if (name == null) return false;
            foreach (string scheme in networkSchemes)
                if (name.StartsWith(scheme, StringComparison.OrdinalIgnoreCase)) return true;
            return false;
        }

        // Why a name names no file, or null when it is a valid name. Only
        // ASCII letters, digits, "-" and "_", 1 to 64 of them, so no name
        // reaches outside the rooms folder; and no device name, which on
        // Windows names the device whatever the extension.
        public static string Problem(string name)
        {
            if (string.IsNullOrEmpty(name)) return "the room name is empty";
            if (name.Length > MaxLength)
                return "the room name is longer than " + MaxLength + " characters";
            foreach (char c in name)
            {
                bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                               (c >= '0' && c <= '9') || c == '-' || c == '_';
                if (!allowed)
                    return "the room name \"" + TextRules.Clip(name, MaxLength) +
                           "\" holds a character other than letters, digits, \"-\" and \"_\"";
            }
            foreach (string device in reservedDevices)
                if (string.Equals(name, device, StringComparison.OrdinalIgnoreCase))
                    return "the room name \"" + name + "\" is a device name";
            return null;
        }

        // The path of a valid room's file, in the rooms folder of the
        // engine's folder, so a host that keeps another current directory
        // finds it.
        public static string FilePath(string validName)
        {
            return Path.Combine(Path.Combine(EngineFolder, "rooms"), validName + ".txt");
        }

        // The engine's folder (plugins/MiravoQuendo under the host's folder):
        // where its own assembly is. A test that compiles the engine's
        // sources into a program of its own points it elsewhere.
        internal static string EngineFolder = AssemblyFolder();

        static string AssemblyFolder()
        {
            string location = typeof(RoomName).Assembly.Location;
            if (!string.IsNullOrEmpty(location)) return Path.GetDirectoryName(Path.GetFullPath(location));
            return Path.Combine("plugins", "MiravoQuendo");
        }
    }
}
