// Reading members out of parsed JSON (Json.Parse's values) without a
// cast failing on a value of another kind: a missing member, a member of
// the wrong kind and an index past an array's end all give null.
using System;
using System.Collections.Generic;
using System.Globalization;

namespace Quendo
{
    static class JsonPath
    {
        public static Dictionary<string, object> Object(object value)
        {
            return value as Dictionary<string, object>;
        }

        public static object Member(object value, string name)
        {
            var members = value as Dictionary<string, object>;
            object member;
            return members != null && members.TryGetValue(name, out member) ? member : null;
        }

        public static object At(object value, int index)
        {
            var items = value as List<object>;
            return items != null && index >= 0 && index < items.Count ? items[index] : null;
        }

        public static string Text(object value)
        {
            return value as string;
        }

        // A whole number, also one given as decimal text ("37903025").
        public static long? Integer(object value)
        {
            if (value is long) return (long)value;
            long parsed;
            var text = value as string;
            if (text != null && long.TryParse(text, NumberStyles.AllowLeadingSign, CultureInfo.InvariantCulture, out parsed))
                return parsed;
            return null;
        }
    }
}
