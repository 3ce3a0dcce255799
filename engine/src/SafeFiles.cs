// Opening room and record files without following a symbolic link and
// without blocking on a FIFO or a device: only a regular file is opened.
// A ReparsePoint attribute (a symbolic link, on either platform) is refused
// first; each platform then checks the file it actually opened.
using System;
using System.IO;

namespace Quendo
{
    // An opened regular file, with what tells it from a file that took its
    // place under the same name.
    sealed class OpenedFile : IDisposable
    {
        public readonly FileStream Stream;
        public readonly string Identity;

        public OpenedFile(FileStream stream, string identity)
        {
            Stream = stream;
            Identity = identity;
        }

        public void Dispose() { Stream.Dispose(); }
    }

    abstract class SafeFiles
    {
        public static readonly SafeFiles Current = Choose();

        // An existing regular file for reading; null and why otherwise.
        public OpenedFile OpenToRead(string path, out string problem)
        {
            if (!PassesAttributes(path, out problem)) return null;
            try
            {
                return OpenChecked(path, false, out problem);
            }
            catch (Exception e)
            {
                problem = Reason(e);
                return null;
            }
        }

        // A regular file for appending, made when it is not there.
        public OpenedFile OpenToAppend(string path, out string problem)
        {
            if (File.Exists(path) && !PassesAttributes(path, out problem)) return null;
            try
            {
                OpenedFile opened = OpenChecked(path, true, out problem);
                if (opened != null) opened.Stream.Seek(0, SeekOrigin.End);
                return opened;
            }
            catch (Exception e)
            {
                problem = Reason(e);
                return null;
            }
        }

        protected abstract OpenedFile OpenChecked(string path, bool append, out string problem);

        protected static FileStream OpenStream(string path, bool append)
        {
            return new FileStream(path, append ? FileMode.OpenOrCreate : FileMode.Open,
                                  append ? FileAccess.Write : FileAccess.Read,
                                  FileShare.ReadWrite | FileShare.Delete);
        }

        protected static string Reason(Exception e)
        {
            if (e is FileNotFoundException || e is DirectoryNotFoundException) return "it is not there";
            if (e is UnauthorizedAccessException) return "access is denied";
            return e.Message;
        }

        static bool PassesAttributes(string path, out string problem)
        {
            FileAttributes attributes;
            try
            {
                attributes = File.GetAttributes(path);
            }
            catch (Exception e)
            {
                problem = Reason(e);
                return false;
            }
            if ((attributes & FileAttributes.ReparsePoint) != 0)
            {
                problem = "it is a symbolic link";
                return false;
            }
            if ((attributes & FileAttributes.Directory) != 0)
            {
                problem = "it is a folder";
                return false;
            }
            problem = null;
            return true;
        }

        static SafeFiles Choose()
        {
            PlatformID platform = Environment.OSVersion.Platform;
            if (platform == PlatformID.Unix || platform == PlatformID.MacOSX) return new PosixSafeFiles();
            return new WindowsSafeFiles();
        }
    }
}
