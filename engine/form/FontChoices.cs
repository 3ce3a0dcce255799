// The families the font list offers: first the Windows face names the
// plug-in's graphics layer knows (installed beside the dialog as
// QuendoForm.fonts, "name<TAB>family" a line), then the families installed
// here. The preview draws a Windows name that is not installed in the family
// the graphics layer draws it in, so it looks as the source will.
using System;
using System.Collections.Generic;
using System.Drawing;
using System.Drawing.Text;
using System.IO;
using System.Text;

namespace Quendo.Form
{
    internal static class FontChoices
    {
        public const string TableFileName = "QuendoForm.fonts";

        static readonly Dictionary<string, string> drawnAs =
            new Dictionary<string, string>(StringComparer.OrdinalIgnoreCase);

        public static List<string> Families(string folder)
        {
            var seen = new HashSet<string>(StringComparer.OrdinalIgnoreCase);
            var families = new List<string>();
            var mapped = new Dictionary<string, string>(StringComparer.OrdinalIgnoreCase);
            foreach (KeyValuePair<string, string> entry in TableNames(folder))
            {
                if (seen.Add(entry.Key)) families.Add(entry.Key);
                if (entry.Value.Length > 0 && !mapped.ContainsKey(entry.Key)) mapped.Add(entry.Key, entry.Value);
            }
            var installed = new List<string>();
            var installedNames = new HashSet<string>(StringComparer.OrdinalIgnoreCase);
            try
            {
                using (var collection = new InstalledFontCollection())
                    foreach (FontFamily family in collection.Families)
                    {
                        installedNames.Add(family.Name);
                        if (seen.Add(family.Name)) installed.Add(family.Name);
                    }
            }
            catch (Exception e)
            {
                Console.Error.WriteLine("QuendoForm: the installed fonts could not be listed: " + e.Message);
            }
            installed.Sort(StringComparer.CurrentCulture);
            families.AddRange(installed);
            drawnAs.Clear();
            foreach (KeyValuePair<string, string> entry in mapped)
                if (!installedNames.Contains(entry.Key) && installedNames.Contains(entry.Value))
                    drawnAs.Add(entry.Key, entry.Value);
            return families;
        }

        // The family the preview draws `name` in: the installed family the
        // table maps a Windows name to, when that name itself is not installed.
        public static string DrawnFamily(string name)
        {
            string family;
            return name != null && drawnAs.TryGetValue(name.Trim(), out family) ? family : name;
        }

        static IEnumerable<KeyValuePair<string, string>> TableNames(string folder)
        {
            string path = Path.Combine(folder, TableFileName);
            string[] lines;
            try
            {
                lines = File.ReadAllLines(path, new UTF8Encoding(false));
            }
            catch (Exception e)
            {
                Console.Error.WriteLine("QuendoForm: no font table at " + path + ": " + e.Message);
                yield break;
            }
            foreach (string line in lines)
            {
                int tab = line.IndexOf('\t');
                string name = (tab < 0 ? line : line.Substring(0, tab)).Trim();
                string family = tab < 0 ? "" : line.Substring(tab + 1).Trim();
                if (name.Length > 0 && name.Length <= 128)
                    yield return new KeyValuePair<string, string>(name, family);
            }
        }

        // The first of `wanted` that is installed, or null.
        public static string FirstInstalled(params string[] wanted)
        {
            try
            {
                using (var collection = new InstalledFontCollection())
                {
                    var have = new HashSet<string>(StringComparer.OrdinalIgnoreCase);
                    foreach (FontFamily family in collection.Families) have.Add(family.Name);
                    foreach (string name in wanted)
                        if (have.Contains(name)) return name;
                }
            }
            catch (Exception)
            {
            }
            return null;
        }
    }
}
