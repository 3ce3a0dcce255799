// The settings the engine keeps for one source, their names and kinds (the
// settings table's payload fields), and the parser of the "Set:" payload.
using System;
using System.Collections.Generic;
using System.Globalization;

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
        public readonly string Default;  // the settings command's, numbers in decimal

        public SettingField(SettingRule rule)
        {
            Key = rule.Key;
            Kind = rule.Kind == RuleKind.Text ? SettingKind.Text
                 : rule.Kind == RuleKind.Color ? SettingKind.Color : SettingKind.Integer;
            Index = rule.PayloadField - 2;
            Default = rule.Default;
        }
    }

    // One source's settings in payload order; texts and integers side by
    // side, each field reading the one of its kind.
    sealed class EngineSettings
    {
        // The "{|}"-separated fields of a "Set:" payload: the id, then the settings.
        public const int PayloadFieldCount = SettingsTable.PayloadFieldCount;
        public const int FieldCount = PayloadFieldCount - 1;

        static readonly SettingField[] fields = MakeFields();
        static readonly Dictionary<string, SettingField> byKey = MakeIndex();

        readonly string[] texts = new string[FieldCount];
        readonly int[] integers = new int[FieldCount];

        // The values the plug-in sends for a source with no settings.
        public EngineSettings()
        {
            foreach (SettingField field in fields)
            {
                if (field.Kind == SettingKind.Text)
                    texts[field.Index] = field.Default;
                else
                    integers[field.Index] = int.Parse(field.Default, NumberStyles.AllowLeadingSign,
                                                      CultureInfo.InvariantCulture);
            }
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

        // The payload's fields in their order.
        static SettingField[] MakeFields()
        {
            var result = new SettingField[FieldCount];
            foreach (SettingRule rule in SettingsValidator.Rules)
                if (rule.PayloadField > 0) result[rule.PayloadField - 2] = new SettingField(rule);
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
