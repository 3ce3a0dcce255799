// Settings that no kind of room here acts on, and why: the dialog greys
// them out with the reason beside them, so nobody expects them to do
// something. Their stored values go back unchanged. A room kind that comes
// to use one takes it off this table.
using System.Collections.Generic;

namespace Quendo.Form
{
    internal static class UnusedOptions
    {
        static readonly Dictionary<string, string> Why = new Dictionary<string, string>
        {
            { "is_use_toolbox", "文件、IRC、Twitch、B 站与斗鱼直播间都不用弹幕工具箱，此项无效" },
        };

        // Greys out `editor` when no room kind uses its setting.
        public static void Mark(FieldEditor editor)
        {
            string why;
            if (!Why.TryGetValue(editor.Rule.Key, out why)) return;
            editor.Hint = why;
            editor.Input.Enabled = false;
        }
    }
}
