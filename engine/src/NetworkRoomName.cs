// Network room names: a channel of an IRC server or of Twitch's chat, or
// a live room of Bilibili or Douyu.
//
//   irc://HOST[:PORT]/#CHANNEL    plain IRC, port 6667 unless given
//   ircs://HOST[:PORT]/#CHANNEL   IRC over TLS, port 6697 unless given
//   twitch:CHANNEL                Twitch's chat, irc.chat.twitch.tv over TLS
//   bilibili:ROOMID               a Bilibili live room, by the number in its
//                                 address (a short one too)
//   douyu:ROOMID                  a Douyu room, by the number in its address
//
// The host is a DNS name or an IPv4 literal (IPv6 literals are not taken);
// the channel holds no space, comma, colon or control character, so neither
// can smuggle a second command or target into a line the client sends.
// Compiled into the settings dialog too, so both check names alike.
using System;
using System.Globalization;
using System.Text;

namespace Quendo
{
    enum RoomPlatform { Irc, Bilibili, Douyu }

    sealed class NetworkRoom
    {
        public const string TwitchHost = "irc.chat.twitch.tv";
        public const int TlsPort = 6697;
        public const int PlainPort = 6667;

        public readonly RoomPlatform Platform;
        public readonly string Host;
        public readonly int Port;
        public readonly bool Tls;
        public readonly bool Twitch;
        // As sent in JOIN: with its "#"; Twitch's in lower case.
        public readonly string Channel;
        // A Bilibili or Douyu room's number.
        public readonly long RoomId;

        public NetworkRoom(string host, int port, bool tls, bool twitch, string channel)
        {
            Platform = RoomPlatform.Irc;
            Host = host; Port = port; Tls = tls; Twitch = twitch; Channel = channel;
        }

        public NetworkRoom(RoomPlatform platform, long roomId)
        {
            Platform = platform;
            RoomId = roomId;
        }

        // For log lines: "#chan on host:port (TLS)", "bilibili:76".
        public string Describe()
        {
            if (Platform == RoomPlatform.Bilibili) return NetworkRoomName.BilibiliScheme + RoomId.ToString(CultureInfo.InvariantCulture);
            if (Platform == RoomPlatform.Douyu) return NetworkRoomName.DouyuScheme + RoomId.ToString(CultureInfo.InvariantCulture);
            return Channel + " on " + Host + ":" + Port.ToString(CultureInfo.InvariantCulture) +
                   (Tls ? " (TLS)" : "");
        }
    }

    static class NetworkRoomName
    {
        public const string IrcScheme = "irc://";
        public const string IrcsScheme = "ircs://";
        public const string TwitchScheme = "twitch:";
        public const string BilibiliScheme = "bilibili:";
        public const string DouyuScheme = "douyu:";
        public const int MaxLength = 300;
        // Room numbers fit in 15 digits with room to spare (Bilibili's are 8).
        const int MaxRoomIdDigits = 15;
        public const int MaxChannelLength = 50;   // RFC 2812's channel length
        const int MaxTwitchLogin = 25;

        static bool StartsWith(string name, string prefix)
        {
            return name.StartsWith(prefix, StringComparison.OrdinalIgnoreCase);
        }

        // A Bilibili or Douyu room's name (checked or not).
        public static bool IsLiveRoomName(string name)
        {
            return name != null && (StartsWith(name, BilibiliScheme) || StartsWith(name, DouyuScheme));
        }

        // The room a network name names, or null with `problem` saying why.
        public static NetworkRoom Parse(string name, out string problem)
        {
            problem = null;
            if (name == null || !RoomName.IsNetworkName(name))
            {
                problem = "\"" + Shown(name) + "\" is no network room name";
                return null;
            }
            if (name.Length > MaxLength)
            {
                problem = "the room name is longer than " + MaxLength + " characters";
                return null;
            }
            string bad = ForbiddenCharacter(name);
            if (bad != null)
            {
                problem = "the room name \"" + Shown(name) + "\" holds " + bad;
                return null;
            }
            if (StartsWith(name, TwitchScheme)) return ParseTwitch(name.Substring(TwitchScheme.Length), name, out problem);
            if (StartsWith(name, BilibiliScheme))
                return ParseRoomId(RoomPlatform.Bilibili, "Bilibili", name.Substring(BilibiliScheme.Length), name, out problem);
            if (StartsWith(name, DouyuScheme))
                return ParseRoomId(RoomPlatform.Douyu, "Douyu", name.Substring(DouyuScheme.Length), name, out problem);
            bool tls = StartsWith(name, IrcsScheme);
            string scheme = tls ? IrcsScheme : IrcScheme;
            string rest = name.Substring(scheme.Length);
            int slash = rest.IndexOf('/');
            if (slash < 0)
            {
                problem = "\"" + Shown(name) + "\" names no channel (" + scheme + "HOST[:PORT]/#CHANNEL)";
                return null;
            }
            string authority = rest.Substring(0, slash);
            string channel = rest.Substring(slash + 1);
            string host = authority;
            int port = tls ? NetworkRoom.TlsPort : NetworkRoom.PlainPort;
            int colon = authority.LastIndexOf(':');
            if (colon >= 0)
            {
                host = authority.Substring(0, colon);
                string portText = authority.Substring(colon + 1);
                if (!TryParsePort(portText, out port))
                {
                    problem = "the port \"" + Shown(portText) + "\" of \"" + Shown(name) + "\" is not a number from 1 to 65535";
                    return null;
                }
            }
            string hostProblem = HostProblem(host);
            if (hostProblem != null)
            {
                problem = "the host \"" + Shown(host) + "\" of \"" + Shown(name) + "\" " + hostProblem;
                return null;
            }
            string channelProblem = ChannelProblem(channel);
            if (channelProblem != null)
            {
                problem = "the channel \"" + Shown(channel) + "\" of \"" + Shown(name) + "\" " + channelProblem;
                return null;
            }
            return new NetworkRoom(host.ToLowerInvariant(), port, tls, false, channel);
        }

        static NetworkRoom ParseTwitch(string login, string name, out string problem)
        {
            problem = null;
            if (login.StartsWith("#", StringComparison.Ordinal)) login = login.Substring(1);
            if (login.Length == 0 || login.Length > MaxTwitchLogin)
            {
                problem = "the Twitch channel of \"" + Shown(name) + "\" must be 1 to " + MaxTwitchLogin + " characters";
                return null;
            }
            foreach (char c in login)
            {
                bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
                if (!allowed)
                {
                    problem = "the Twitch channel of \"" + Shown(name) + "\" holds a character other than letters, digits and \"_\"";
                    return null;
                }
            }
            return new NetworkRoom(NetworkRoom.TwitchHost, NetworkRoom.TlsPort, true, true,
                                   "#" + login.ToLowerInvariant());
        }

        // The number in a live room's address: digits only, not 0.
        static NetworkRoom ParseRoomId(RoomPlatform platform, string what, string digits, string name, out string problem)
        {
            problem = null;
            bool allDigits = digits.Length > 0 && digits.Length <= MaxRoomIdDigits;
            foreach (char c in digits)
                if (c < '0' || c > '9') allDigits = false;
            long id = allDigits ? long.Parse(digits, CultureInfo.InvariantCulture) : 0;
            if (id <= 0)
            {
                problem = "the " + what + " room of \"" + Shown(name) + "\" must be the number of its address (1 to " +
                          MaxRoomIdDigits + " digits, not 0)";
                return null;
            }
            return new NetworkRoom(platform, id);
        }

        static string ForbiddenCharacter(string name)
        {
            foreach (char c in name)
            {
                if (c == ' ') return "a space";
                if (c == ',') return "a comma";
                if (c == 0) return "a NUL";
                if (c == 7) return "a bell character";
                if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) return "a control character";
            }
            return IsLoneSurrogate(name) ? "a lone surrogate" : null;
        }

        static bool IsLoneSurrogate(string text)
        {
            for (int i = 0; i < text.Length; ++i)
            {
                if (char.IsHighSurrogate(text[i]))
                {
                    if (i + 1 >= text.Length || !char.IsLowSurrogate(text[i + 1])) return true;
                    ++i;
                }
                else if (char.IsLowSurrogate(text[i]))
                {
                    return true;
                }
            }
            return false;
        }

        static bool TryParsePort(string text, out int port)
        {
            port = 0;
            if (text.Length == 0 || text.Length > 5) return false;
            foreach (char c in text)
                if (c < '0' || c > '9') return false;
            port = int.Parse(text, CultureInfo.InvariantCulture);
            return port >= 1 && port <= 65535;
        }

        // Null for a DNS name (labels of letters, digits and "-", neither
        // starting nor ending with "-", at most 63 each and 253 in all) or a
        // dotted IPv4 address of four numbers 0-255.
        public static string HostProblem(string host)
        {
            if (host.Length == 0) return "is empty";
            if (host.Length > 253) return "is longer than 253 characters";
            string[] labels = host.Split('.');
            bool allNumeric = true;
            foreach (string label in labels)
            {
                if (label.Length == 0) return "has an empty label";
                if (label.Length > 63) return "has a label longer than 63 characters";
                if (label[0] == '-' || label[label.Length - 1] == '-') return "has a label starting or ending with \"-\"";
                foreach (char c in label)
                {
                    bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
                    if (!allowed) return "is neither a host name nor an IPv4 address";
                    if (c < '0' || c > '9') allNumeric = false;
                }
            }
            if (allNumeric)
            {
                if (labels.Length != 4) return "is not an IPv4 address of four numbers";
                foreach (string label in labels)
                    if (label.Length > 3 || int.Parse(label, CultureInfo.InvariantCulture) > 255)
                        return "is not an IPv4 address (numbers 0 to 255)";
            }
            return null;
        }

        // Null for "#" or "&" and 1 to 49 more characters, none of them a
        // colon (RFC 2812 keeps it out of channel names).
        public static string ChannelProblem(string channel)
        {
            if (channel.Length == 0) return "is empty";
            if (channel[0] != '#' && channel[0] != '&') return "does not start with \"#\" or \"&\"";
            if (channel.Length < 2) return "has no name after \"" + channel[0] + "\"";
            if (Encoding.UTF8.GetByteCount(channel) > MaxChannelLength) return "is longer than " + MaxChannelLength + " bytes";
            if (channel.IndexOf(':') >= 0) return "holds a colon";
            if (channel.IndexOf('/') >= 0) return "holds a \"/\"";
            return null;
        }

        static string Shown(string text)
        {
            if (text == null) return "";
            var shown = new StringBuilder();
            foreach (char c in text)
            {
                if (shown.Length >= 64) { shown.Append("..."); break; }
                shown.Append(c < 0x20 || c == 0x7F ? '?' : c);
            }
            return shown.ToString();
        }
    }
}
