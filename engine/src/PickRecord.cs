// The record of shown comments: "time<TAB>user<TAB>content" lines appended
// to quendo-record.txt in the folder "save_folder" names. The engine never
// makes folders and never builds a file name from comment text. Each line
// is one append, so sources and other processes recording into one folder
// lose no line.
using System;
using System.Globalization;
using System.IO;
using System.Text;

namespace Quendo
{
    static class PickRecord
    {
        public const string FileName = "quendo-record.txt";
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
            string problem = SafeFiles.Current.Append(path, line);
            return problem == null ? null : "cannot write \"" + path + "\": " + problem;
        }
    }
}
