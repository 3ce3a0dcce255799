// The settings the engine keeps for one source, the table of their names
// and kinds, and the parser of the "Set:" payload.
using System;
using System.Collections.Generic;

namespace Quendo
{
    // How a setting travels back to the plug-in's settings element: as an
    // integer (copy-data code 101), a text (102) or a colour (103).
    enum SettingKind { Integer, Text, Color }

    sealed class SettingField
    {
        public readonly string Key;  // the name in the source's settings element
        public readonly SettingKind Kind;
        public readonly int Index;   // into EngineSettings' values, payload field Index + 2

        public SettingField(string key, SettingKind kind, int index)
        {
            Key = key;
            Kind = kind;
            Index = index;
        }
    }

    // One source's settings in payload order; texts and integers side by
    // side, each field reading the one of its kind.
    sealed class EngineSettings
    {
        public const int FieldCount = 26;
        // The "{|}"-separated fields of a "Set:" payload: the id, then the settings.
        public const int PayloadFieldCount = 27;

        static readonly SettingField[] fields = MakeFields();
        static readonly Dictionary<string, SettingField> byKey = MakeIndex();

        readonly string[] texts = new string[FieldCount];
        readonly int[] integers = new int[FieldCount];

        // The values the plug-in sends for a source with no settings.
        public EngineSettings()
        {
            SetText("font", "宋体");
            SetInteger("color", -28672);  // 0xFFFF9000
            SetInteger("fontSize", 56);
            SetInteger("textOpacity", 100);
            SetInteger("backgroundColor", -16777216);  // 0xFF000000
            SetInteger("outlineOpacity", 100);
            SetInteger("outlineColor", -8355712);  // 0xFF808080
            SetInteger("outlineSize", 2);
            SetText("room_name", "");
            SetText("thanks_string", "$user$:$content$");
            SetText("no_thanks_string", "缘分弹幕随机上电视啦");
            SetInteger("show_second", 10);
            SetInteger("show_size", 3);
            SetInteger("is_no_thanks", 1);
            SetText("save_folder", "");
        }

        public static IList<SettingField> Fields { get { return fields; } }

        public static SettingField Find(string key)
        {
            SettingField field;
            return key != null && byKey.TryGetValue(key, out field) ? field : null;
        }

        public EngineSettings Clone()
        {
            var copy = new EngineSettings();
            Array.Copy(texts, copy.texts, FieldCount);
            Array.Copy(integers, copy.integers, FieldCount);
            return copy;
        }

        public string Text(SettingField field) { return texts[field.Index]; }
        public int Integer(SettingField field) { return integers[field.Index]; }
        public void Set(SettingField field, string value) { texts[field.Index] = value; }
        public void Set(SettingField field, int value) { integers[field.Index] = value; }

        public string RoomName { get { return texts[byKey["room_name"].Index]; } }
        public string ThanksString { get { return texts[byKey["thanks_string"].Index]; } }
        public string NoThanksString { get { return texts[byKey["no_thanks_string"].Index]; } }
        public string SaveFolder { get { return texts[byKey["save_folder"].Index]; } }
        public int RandomColor { get { return IntegerOf("RandomColor"); } }
        public int RandomModeType { get { return IntegerOf("RandomModeType"); } }
        public int ShowSecond { get { return IntegerOf("show_second"); } }
        public int ShowSize { get { return IntegerOf("show_size"); } }
        public int IsNoThanks { get { return IntegerOf("is_no_thanks"); } }
        public int IsSaveRecord { get { return IntegerOf("is_save_record"); } }
        public int KeepDanmu { get { return IntegerOf("keep_danmu"); } }
        public int FontSize { get { return IntegerOf("fontSize"); } }
        public int Outline { get { return IntegerOf("outline"); } }
        public int OutlineSize { get { return IntegerOf("outlineSize"); } }

        // Parses the text after "Set:": the source id, then the 26 settings.
        // Null on failure, with the reason in `problem`.
        public static EngineSettings ParsePayload(string payload, out int id, out string problem)
        {
            id = 0;
            string[] parts = payload.Split(new[] { "{|}" }, StringSplitOptions.None);
            if (parts.Length != PayloadFieldCount)
            {
                problem = "payload has " + parts.Length + " fields, expected " + PayloadFieldCount +
                          " (a text holding \"{|}\" shifts the fields)";
                return null;
            }
            if (!TextRules.TryParseInt32(parts[0], out id))
            {
                problem = "field 1 (source id) \"" + TextRules.Clip(parts[0], 64) + "\" is not a number";
                return null;
            }
            var settings = new EngineSettings();
            foreach (SettingField field in fields)
            {
                string value = parts[field.Index + 1];
                if (field.Kind == SettingKind.Text)
                {
                    settings.texts[field.Index] = value;
                    continue;
                }
                int number;
                if (!TextRules.TryParseInt32(value, out number))
                {
                    problem = "field " + (field.Index + 2) + " (" + field.Key + ") \"" +
                              TextRules.Clip(value, 64) + "\" is not a number";
                    return null;
                }
                settings.integers[field.Index] = number;
            }
            problem = null;
            return settings;
        }

        int IntegerOf(string key) { return integers[byKey[key].Index]; }
        void SetText(string key, string value) { texts[byKey[key].Index] = value; }
        void SetInteger(string key, int value) { integers[byKey[key].Index] = value; }

        static SettingField[] MakeFields()
        {
            var i = SettingKind.Integer;
            var t = SettingKind.Text;
            var c = SettingKind.Color;
            object[] table = {
                "font", t, "color", c, "fontSize", i, "textOpacity", i,
                "backgroundColor", c, "backgroundOpacity", i, "RandomColor", i,
                "RandomModeType", i, "bold", i, "italic", i, "underline", i, "outline", i,
                "outlineOpacity", i, "outlineColor", c, "outlineSize", i, "room_name", t,
                "thanks_string", t, "no_thanks_string", t, "show_second", i, "show_size", i,
                "is_no_thanks", i, "is_use_toolbox", i, "is_save_record", i, "save_folder", t,
                "keep_danmu", i, "is_backup_server", i,
            };
            var result = new SettingField[FieldCount];
            for (int n = 0; n < FieldCount; ++n)
                result[n] = new SettingField((string)table[2 * n], (SettingKind)table[2 * n + 1], n);
            return result;
        }

        static Dictionary<string, SettingField> MakeIndex()
        {
            var index = new Dictionary<string, SettingField>(StringComparer.Ordinal);
            foreach (SettingField field in fields) index.Add(field.Key, field);
            return index;
        }
    }
}
