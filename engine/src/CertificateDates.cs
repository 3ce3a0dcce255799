// Why a server's certificate chain failed, as far as dates tell: Mono says
// only that the chain has errors, and an expired certificate or one not
// valid yet is a clock or a renewal to see to, not a missing authority.
// For the log only: the verdict stays Mono's.
using System;
using System.Globalization;
using System.Security.Cryptography.X509Certificates;

namespace Quendo
{
    sealed class CertificateDates
    {
        // "the server's certificate expired on ...", or null when every
        // certificate of the chain is within its dates.
        public readonly string Problem;
        // The chain also has faults other than dates (Mono reports only
        // the first one it met, so this may be false when there are some).
        public readonly bool OtherFaults;

        CertificateDates(string problem, bool otherFaults)
        {
            Problem = problem;
            OtherFaults = otherFaults;
        }

        public static CertificateDates Describe(X509Certificate certificate, X509Chain chain, DateTime now)
        {
            // Inside the TLS handshake's callback: nothing may escape.
            try
            {
                string problem = certificate == null ? null : OutsideDates(new X509Certificate2(certificate), now, true);
                bool otherFaults = false;
                if (chain != null)
                {
                    for (int i = 0; i < chain.ChainElements.Count && problem == null; ++i)
                    {
                        X509Certificate2 element = chain.ChainElements[i].Certificate;
                        if (element != null) problem = OutsideDates(element, now, i == 0);
                    }
                    foreach (X509ChainStatus status in chain.ChainStatus)
                    {
                        const X509ChainStatusFlags dates = X509ChainStatusFlags.NotTimeValid | X509ChainStatusFlags.NotTimeNested;
                        if ((status.Status & ~dates) != X509ChainStatusFlags.NoError) otherFaults = true;
                    }
                }
                return new CertificateDates(problem, otherFaults);
            }
            catch (Exception)
            {
                return null;
            }
        }

        static string OutsideDates(X509Certificate2 certificate, DateTime now, bool isServers)
        {
            string whose = isServers ? "the server's certificate"
                                     : "the certificate \"" + TextRules.Clip(IrcText.Clean(certificate.Subject), 100) +
                                       "\" in the server's chain";
            if (now > certificate.NotAfter) return whose + " expired on " + Shown(certificate.NotAfter);
            if (now < certificate.NotBefore) return whose + " is not valid before " + Shown(certificate.NotBefore);
            return null;
        }

        static string Shown(DateTime local)
        {
            return local.ToUniversalTime().ToString("yyyy-MM-dd HH:mm", CultureInfo.InvariantCulture) + " UTC";
        }
    }
}
