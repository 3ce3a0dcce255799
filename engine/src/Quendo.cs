// The engine's one entry, called by the plug-in through the runtime host:
// Quendo.Quendo.Command, one command text in, a result out.
using System;

namespace Quendo
{
    public class Quendo
    {
        public static int Command(string command)
        {
            // Nothing may leave as an exception: the plug-in would read 0
            // for every command, a failed form as applied.
            try
            {
                if (command == null)
                {
                    Engine.Instance.Channel.Log("Quendo Command: no command text; ignored");
                    return 0;
                }
                return Engine.Instance.Command(command);
            }
            catch (Exception e)
            {
                try
                {
                    Engine.Instance.Channel.Log("Quendo Command: failed: " + e.GetBaseException().Message);
                }
                catch (Exception)
                {
                }
                return command != null && command.StartsWith("ShowForm:", StringComparison.Ordinal)
                           ? FormResult.Failed : 0;
            }
        }
    }
}
