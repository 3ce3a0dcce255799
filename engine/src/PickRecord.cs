// The record of shown comments: "time<TAB>user<TAB>content" lines appended
// to quendo-record.txt in the folder "save_folder" names. The engine never
// makes folders and never builds a file name from comment text.
using System;
using System.Globalization;
using System.IO;
using System.Text;

namespace Quendo
{
    static class PickRecord
    {
        public const string FileName = "quendo-record.txt";
        // Sources recording into one folder take turns.
        static readonly object gate = new object();
        static readonly Encoding utf8 = new UTF8Encoding(false);

        // Null when recorded, else why not.
        public static string Append(string folder, Comment comment)
        {
            try
            {
                return TryAppend(folder, comment);
            }
            catch (Exception e)
            {
                return "cannot record in \"" + folder + "\": " + e.Message;
            }
        }

        static string TryAppend(string folder, Comment comment)
        {
            if (string.IsNullOrEmpty(folder)) return "no save_folder is set";
            if (folder.IndexOf('\0') >= 0) return "save_folder holds a zero character";
            if (!Directory.Exists(folder)) return "save_folder \"" + folder + "\" is not a folder";
            string path = Path.Combine(folder, FileName);
            byte[] line = utf8.GetBytes(
                DateTime.Now.ToString("yyyy-MM-dd HH:mm:ss", CultureInfo.InvariantCulture) + "\t" +
                comment.User + "\t" + comment.Content + "\n");
            lock (gate)
            {
                string problem;
                using (OpenedFile opened = SafeFiles.Current.OpenToAppend(path, out problem))
                {
                    if (opened == null) return "cannot open \"" + path + "\": " + problem;
                    opened.Stream.Write(line, 0, line.Length);
                }
            }
            return null;
        }
    }
}
