// The families the font list offers: first the Windows face names the
// plug-in's graphics layer knows (installed beside the dialog as
// QuendoForm.fonts, one a line), then the families installed here.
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

        public static List<string> Families(string folder)
        {
            var seen = new HashSet<string>(StringComparer.OrdinalIgnoreCase);
            var families = new List<string>();
            foreach (string name in TableNames(folder))
                if (seen.Add(name)) families.Add(name);
            var installed = new List<string>();
            try
            {
                using (var collection = new InstalledFontCollection())
                    foreach (FontFamily family in collection.Families)
                        if (seen.Add(family.Name)) installed.Add(family.Name);
            }
            catch (Exception e)
            {
                Console.Error.WriteLine("QuendoForm: the installed fonts could not be listed: " + e.Message);
            }
            installed.Sort(StringComparer.CurrentCulture);
            families.AddRange(installed);
            return families;
        }

        static IEnumerable<string> TableNames(string folder)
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
                string name = line.Trim();
                if (name.Length > 0 && name.Length <= 128) yield return name;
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
